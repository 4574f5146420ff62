#pragma once
// SHA-256 (FIPS 180-4), for the record of which image a run wrote. Small,
// freestanding, one pass over bytes already in memory or fed piece by piece.
#include <stddef.h>
#include <stdint.h>

namespace ec {

inline constexpr size_t SHA256_SIZE = 32;

class Sha256 {
 public:
  Sha256();
  void update(const uint8_t* bytes, size_t length);
  // The digest; the object is spent afterwards.
  void finish(uint8_t digest[SHA256_SIZE]);

 private:
  void block(const uint8_t* p);

  uint32_t state_[8];
  uint8_t buffer_[64];
  uint32_t buffered_ = 0;
  uint64_t length_ = 0;
};

void sha256(const uint8_t* bytes, size_t length, uint8_t digest[SHA256_SIZE]);

}  // namespace ec
