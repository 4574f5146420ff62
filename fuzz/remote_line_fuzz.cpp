// The remote port protocol's line parser, as the server meets client lines
// and the client meets answers: nothing it accepts may mean anything but
// what the encoder writes for it.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "remote/remote_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  platform::host::Request request;
  std::string reason;
  if (platform::host::parse_request(line, request, reason)) {
    // What was accepted reads back the same once written the client's way.
    std::string encoded;
    switch (request.kind) {
      case platform::host::RequestKind::read:
        platform::host::append_read(encoded, request.port);
        break;
      case platform::host::RequestKind::write:
        platform::host::append_write(encoded, request.port, request.value);
        break;
      case platform::host::RequestKind::pause:
        platform::host::append_pause(encoded, request.micros);
        break;
      case platform::host::RequestKind::power_off:
        platform::host::append_power_off(encoded);
        break;
      case platform::host::RequestKind::info:
        // Written the client's way it is no longer than it came, so one line.
        platform::host::append_info(encoded, request.key, request.text);
        if (encoded.find('\n') + 1 != encoded.size()) __builtin_trap();
        break;
    }
    platform::host::Request again;
    if (encoded.back() != '\n' ||
        !platform::host::parse_request(std::string_view(encoded).substr(0, encoded.size() - 1),
                                       again, reason) ||
        again.kind != request.kind || again.port != request.port || again.value != request.value ||
        again.micros != request.micros || again.key != request.key || again.text != request.text) {
      __builtin_trap();
    }
    if (line.find('\n') != std::string_view::npos) __builtin_trap();
  } else if (reason.empty()) {
    __builtin_trap();  // every refusal says why
  }
  uint8_t value = 0;
  if (platform::host::parse_answer(line, value, reason)) {
    std::string encoded;
    platform::host::append_answer(encoded, value);
    uint8_t again = 0;
    if (!platform::host::parse_answer(std::string_view(encoded).substr(0, encoded.size() - 1),
                                      again, reason) ||
        again != value) {
      __builtin_trap();
    }
  }
  std::string_view text;
  (void)platform::host::parse_end(line, text);
  const std::string quoted = platform::host::quote_line(line);
  for (char c : quoted) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      __builtin_trap();  // a quoted line is printable
    }
  }
  return 0;
}
