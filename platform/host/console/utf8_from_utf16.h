#pragma once
// UTF-16 (what the UEFI console is given) to UTF-8 (what a Linux terminal
// shows). Unpaired surrogates become U+FFFD; a high surrogate at the end of
// one piece waits for the low surrogate at the start of the next.
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace host {

class Utf16Decoder {
 public:
  void append(const char16_t* text, size_t length, std::string& out);
  // Ends the stream: a high surrogate still waiting becomes U+FFFD.
  void flush(std::string& out);

 private:
  char16_t pending_high_ = 0;
};

void append_utf8(uint32_t code_point, std::string& out);

}  // namespace host
