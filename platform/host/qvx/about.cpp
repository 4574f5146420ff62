// The one source of the host qvx that sees the version header: a new commit
// rebuilds this file and relinks, nothing more.
#include "platform/host/qvx/about.h"

#include <ec_version.h>

namespace platform::host {

// The texts fill AboutText in order: the name, the version line, the usage and the exit codes.
// Neighbouring literals join at compile time, so the commas alone separate the fields, and both
// version macros must expand to string literals: "1.2" and "abc" would give "qvx 1.2 (commit
// abc)". main() answers from this before it reads a setting or opens a port, so nothing here may
// depend on either.
AboutText qvx_about() {
  return {
      "qvx",
      "qvx " EC_PROJECT_VERSION " (commit " EC_PROJECT_COMMIT ")",
      "Usage: qvx <image> <size in KB> [/BK | /Mn | /Bp] [/O offset] [/k] [/j] [/e]\n"
      "       qvx /S <KB> | /T | /PB | /V [offset length] | /VB [text] | /VBF <image>\n"
      "       qvx /VC | /c <file>\n"
      "       qvx                     the banner and usage, no port touched\n"
      "       qvx --plan <image> <size in KB> [options]   a flash run's checks and plan\n"
      "       qvx --help | -h | --version\n"
      "\n"
      "Flashes an image into the EC's SPI flash in 64 KB blocks (or one area),\n"
      "protects the boot block, shows or compares the firmware version, saves\n"
      "the flash to QVEFW.bin, or sums a file. Files are in the current folder.\n",
      "  0  done (a flash run, a save, a version shown, a compare that passed;\n"
      "     --plan: the flash run would go ahead)\n"
      "  1  a wrong command line, an EC channel that does not decode, an image\n"
      "     that cannot be loaded, a failed flash run or wait, a compare that failed\n"
      "  74 the port backend failed or the session was lost\n",
  };
}

}  // namespace platform::host
