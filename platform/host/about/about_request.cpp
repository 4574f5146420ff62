#include "platform/host/about/about_request.h"

#include <stdio.h>
#include <string.h>

namespace platform::host {

namespace {

// As for a port backend that failed: sysexits' EX_IOERR.
constexpr int EXIT_OUTPUT_FAILED = 74;

constexpr const char* PORTS_HELP =
    "\n"
    "EC_PORTS names the machine; without it, or with a value that does not\n"
    "parse, no port is touched:\n"
    "  sim:DIR              the simulated notebook saved in DIR (ecsim new DIR)\n"
    "  unix:PATH            ecsim serve DIR --listen unix:PATH\n"
    "  tcp:HOST:PORT        ecsim serve DIR --listen tcp:HOST:PORT\n"
    "  io, devport          this machine's own ports (root or CAP_SYS_RAWIO)\n";

// The same for every program: the platform ends a run for a signal.
constexpr const char* SIGNALS_HELP =
    "  129, 130, 143  ended by SIGHUP, SIGINT or SIGTERM (sim: saves the machine\n"
    "     as it stands; io and devport end only once the EC has left flash mode)\n";

constexpr const char* MANUAL_HELP =
    "\n"
    "Every message, option and exit status: docs/usage.md in the source tree.\n";

}  // namespace

AboutRequest about_request(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return AboutRequest::none;
  const char* first = argv[1];
  if (strcmp(first, "--help") == 0 || strcmp(first, "-h") == 0) return AboutRequest::help;
  if (strcmp(first, "--version") == 0) return AboutRequest::version;
  return AboutRequest::none;
}

int answer_about(AboutRequest request, const AboutText& text) {
  printf("%s\n", text.version_line);
  if (request == AboutRequest::help) {
    printf("\n%s%s\nExit status:\n%s%s%s", text.usage, PORTS_HELP, text.exit_statuses, SIGNALS_HELP,
           MANUAL_HELP);
  }
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write to standard output\n", text.program);
    return EXIT_OUTPUT_FAILED;
  }
  return 0;
}

}  // namespace platform::host
