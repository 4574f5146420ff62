/*
 * Recognises a request for help, version text or a dry run in a program's first argument, and
 * prints the shared help around the program's own text. about_request only classifies,
 * answer_about prints and gives the exit status, and take_plan_request removes its flag from the
 * argument list. Both readers look at argv[1] alone, so once --plan has been taken, a --help that
 * followed it counts as first.
 */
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

constexpr const char* PLAN_HELP =
    "\n"
    "--plan as the first argument is a dry run: every check a run makes before\n"
    "it erases (the machine, the part and its size, the settings, the image),\n"
    "then the ranges it would erase, program and verify and how it would leave\n"
    "flash mode; nothing is erased, programmed or written. Exit status 0 when\n"
    "the run would go ahead, else the run's own status and line.\n";

constexpr const char* RECORD_HELP =
    "\n"
    "EC_RESULT=FILE appends one JSON line per run to FILE: the program, its\n"
    "arguments, the machine (a simulated one's folder and preset, a real\n"
    "board's DMI name and serial), the image, the outcome (flashed, planned,\n"
    "refused, stopped, ...), why, and what a stop left.\n";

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

bool take_plan_request(int& argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr || strcmp(argv[1], "--plan") != 0) return false;
  // Moves the null terminator down too, so argv[argc] is null again after the decrement: prog,
  // --plan, x with argc 3 becomes prog, x with argc 2.
  for (int i = 1; i < argc; ++i) argv[i] = argv[i + 1];  // argv[argc] is the null pointer
  --argc;
  return true;
}

int answer_about(AboutRequest request, const AboutText& text) {
  printf("%s\n", text.version_line);
  if (request == AboutRequest::help) {
    // SIGNALS_HELP, unlike the other shared blocks, opens without a newline, so its rows continue
    // the program's own exit statuses, whose text must end in one.
    printf("\n%s%s%s%s\nExit status:\n%s%s%s", text.usage, PLAN_HELP, PORTS_HELP, RECORD_HELP,
           text.exit_statuses, SIGNALS_HELP, MANUAL_HELP);
  }
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed earlier. Without this check a truncated help text would still exit with 0.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write to standard output\n", text.program);
    return EXIT_OUTPUT_FAILED;
  }
  return 0;
}

}  // namespace platform::host
