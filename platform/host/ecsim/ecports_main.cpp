// ecports: a small test driver that performs port accesses through the host
// platform layer, on whatever EC_PORTS names. Its arguments read like the
// remote port protocol:
//   ecports W 2e 07 W 2f 11 R 206 S 1000 P
// Each R prints the byte read as one line of two hex digits.
#include <stdio.h>

#include <string>

#include "platform/host/ports/platform.h"
#include "remote/remote_protocol.h"

int main(int argc, char** argv) {
  // Check every access first: a bad argument must not leave half a run done.
  std::string script;
  for (int i = 1; i < argc;) {
    std::string line = argv[i++];
    int fields = line == "W" ? 2 : (line == "R" || line == "S") ? 1 : 0;
    for (int f = 0; f < fields && i < argc; ++f) line += std::string(" ") + argv[i++];
    remote::Request request;
    std::string reason;
    if (!remote::parse_request(line, request, reason)) {
      fprintf(stderr, "ecports: bad access \"%s\": %s\n", remote::quote_line(line).c_str(),
              reason.c_str());
      return 2;
    }
    if (request.kind == remote::RequestKind::info) {
      fprintf(stderr, "ecports: \"%s\" is not a port access\n", remote::quote_line(line).c_str());
      return 2;
    }
    script += line + "\n";
  }
  std::string error;
  auto platform = platform::host::open_platform_from_env(error);
  if (!platform) {
    fprintf(stderr, "ecports: %s\n", error.c_str());
    return platform::host::EXIT_PORTS_FAILED;
  }
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    remote::Request r;
    std::string reason;
    // Every line was checked before the platform opened.
    (void)remote::parse_request(std::string_view(script).substr(start, end - start), r, reason);
    start = end + 1;
    switch (r.kind) {
      case remote::RequestKind::read:
        printf("%02x\n", platform->ports().read(r.port));
        break;
      case remote::RequestKind::write:
        platform->ports().write(r.port, r.value);
        break;
      case remote::RequestKind::pause:
        platform->clock().pause_us(r.micros);
        break;
      case remote::RequestKind::power_off:
        platform->power_off();
        break;
      case remote::RequestKind::info:
        break;  // refused above
    }
  }
  fflush(stdout);
  return platform->finish_with(0);
}
