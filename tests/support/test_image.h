#pragma once
// Images that no run writes by chance: a linear congruential sequence, the
// same bytes for the same seed every time.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tests {

inline std::vector<uint8_t> pattern(size_t size, uint32_t seed = 1) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

}  // namespace tests
