// SHA-256 against the published test vectors, whole and fed in pieces.
#include "ec/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hex(const uint8_t* d) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < ec::SHA256_SIZE; ++i) {
    out += digits[d[i] >> 4];
    out += digits[d[i] & 0xF];
  }
  return out;
}

std::string digest_of(const std::string& text) {
  uint8_t d[ec::SHA256_SIZE];
  ec::sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), d);
  return hex(d);
}

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Two blocks: the padding does not fit after 56 bytes.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
       "mnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      // 55, 56 and 64 bytes: the lengths where the padding changes.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digest_of(c.input), c.digest) << c.input.size() << " bytes";
  }
}

TEST(Sha256, OneMillionAsInPiecesOfEverySize) {
  const std::vector<uint8_t> a(1'000'000, 'a');
  ec::Sha256 hash;
  size_t at = 0;
  for (size_t piece = 1; at < a.size(); piece = piece % 131 + 1) {
    const size_t n = std::min(piece, a.size() - at);
    hash.update(a.data() + at, n);
    at += n;
  }
  uint8_t d[ec::SHA256_SIZE];
  hash.finish(d);
  EXPECT_EQ(hex(d), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
