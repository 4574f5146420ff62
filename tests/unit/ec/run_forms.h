#pragma once
// The two forms of the 96 KB flash run, for the tests that run both.
#include <cstdint>

namespace tests {

enum class Form { windows, uefi };

inline const char* form_name(Form form) {
  return form == Form::windows ? "windows" : "uefi";
}

// The flashed region, 96 KB, written out here rather than taken from the
// library under test.
inline constexpr uint32_t kRegion = 0x18000;

}  // namespace tests
