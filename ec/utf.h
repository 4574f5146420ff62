#pragma once
// The one UTF-8 <-> UTF-16 codec of the project: the UEFI console takes
// UTF-16, narrow program text, qvx's arguments and host terminals are UTF-8.
// Malformed input turns into U+FFFD, never into dropped or invented bytes.
#include <stddef.h>
#include <stdint.h>

namespace ec {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The first unit of a surrogate pair.
inline constexpr bool is_high_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

// Decodes UTF-8 a byte at a time, so a character split across two writes
// still comes out whole.
class Utf8Decoder {
 public:
  constexpr Utf8Decoder() = default;
  // Feeds one byte. Returns how many code points are ready in out[0..1]:
  // 0 while a sequence is incomplete, 2 when a broken sequence is followed
  // by a byte that starts something new.
  int feed(uint8_t byte, char32_t out[2]);
  // True while a sequence has started but not ended.
  bool pending() const { return needed_ != 0; }
  // Ends the input: an unfinished sequence becomes U+FFFD.
  bool finish(char32_t* out);

 private:
  char32_t code_ = 0;
  char32_t minimum_ = 0;
  int needed_ = 0;
};

// Decodes UTF-16 a unit at a time: a high surrogate at the end of one piece
// waits for the low surrogate at the start of the next. Unpaired surrogates
// become U+FFFD.
class Utf16Decoder {
 public:
  constexpr Utf16Decoder() = default;
  // Feeds one unit; returns how many code points are ready in out[0..1].
  int feed(char16_t unit, char32_t out[2]);
  // Ends the input: a high surrogate still waiting becomes U+FFFD.
  bool finish(char32_t* out);

 private:
  char16_t high_ = 0;
};

// Writes code point c as UTF-16 into out (room for 2). Returns the unit count.
size_t encode_utf16(char32_t c, char16_t out[2]);
// Writes code point c as UTF-8 into out (room for 4). Returns the byte count.
size_t encode_utf8(char32_t c, char out[4]);

// Converts null-terminated UTF-8 to null-terminated UTF-16 in out. Returns the
// number of units the whole text needs, without the terminator; the output
// is complete only when that is below capacity.
size_t utf8_to_utf16(const char* text, char16_t* out, size_t capacity);

// Converts null-terminated UTF-16 to null-terminated UTF-8 in out. Returns
// the byte count the whole text needs, without the terminator; complete
// only when below capacity.
size_t utf16_to_utf8(const char16_t* text, char* out, size_t capacity);

}  // namespace ec
