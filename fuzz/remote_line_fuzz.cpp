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
  remote::Request request;
  std::string reason;
  if (remote::parse_request(line, request, reason)) {
    // What was accepted reads back the same once written the client's way.
    std::string encoded;
    switch (request.kind) {
      case remote::RequestKind::read:
        remote::append_read(encoded, request.port);
        break;
      case remote::RequestKind::write:
        remote::append_write(encoded, request.port, request.value);
        break;
      case remote::RequestKind::pause:
        remote::append_pause(encoded, request.micros);
        break;
      case remote::RequestKind::power_off:
        remote::append_power_off(encoded);
        break;
      case remote::RequestKind::info:
        // Written the client's way it is no longer than it came, so one line.
        remote::append_info(encoded, request.key, request.text);
        if (encoded.find('\n') + 1 != encoded.size()) __builtin_trap();
        break;
    }
    remote::Request again;
    if (encoded.back() != '\n' ||
        !remote::parse_request(std::string_view(encoded).substr(0, encoded.size() - 1), again,
                               reason) ||
        again.kind != request.kind || again.port != request.port || again.value != request.value ||
        again.micros != request.micros || again.key != request.key || again.text != request.text) {
      __builtin_trap();
    }
    if (line.find('\n') != std::string_view::npos) __builtin_trap();
  } else if (reason.empty()) {
    __builtin_trap();  // every refusal says why
  }
  uint8_t value = 0;
  if (remote::parse_answer(line, value, reason)) {
    std::string encoded;
    remote::append_answer(encoded, value);
    uint8_t again = 0;
    if (!remote::parse_answer(std::string_view(encoded).substr(0, encoded.size() - 1), again,
                              reason) ||
        again != value) {
      __builtin_trap();
    }
  }
  std::string_view text;
  (void)remote::parse_end(line, text);
  const std::string quoted = remote::quote_line(line);
  for (char c : quoted) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      __builtin_trap();  // a quoted line is printable
    }
  }
  return 0;
}
