// The one source of the host TrellicTool that sees the version header: a
// new commit rebuilds this file and relinks, nothing more.
#include "platform/host/trellictool/about.h"

#include <ec_version.h>

namespace platform::host {

AboutText trellictool_about() {
  return {
      "TrellicTool",
      "TrellicTool " EC_PROJECT_VERSION " (commit " EC_PROJECT_COMMIT ")",
      "Usage: TrellicTool            any other argument is ignored\n"
      "       TrellicTool --plan     the checks of a run, then what it would do\n"
      "       TrellicTool --help | -h | --version\n"
      "\n"
      "Reads TrellicConfig.ini in the current folder (FILE = the image, SSID =\n"
      "the machine's project identifier in hex, ShutDown = 0 to wait for a key\n"
      "at the end, else power off after a verified flash; a failed run always\n"
      "waits), checks the identifier, then erases, programs and verifies the\n"
      "first 96 KB of the EC's flash.\n",
      "  0  the flash was written and verified (--plan: the run would go ahead)\n"
      "  1  another instance is running, or the single-instance lock cannot be\n"
      "     taken (one line says why)\n"
      "  2  a stop (the red line says which) or a failed run\n"
      "  74 the port backend failed or the session was lost\n",
  };
}

}  // namespace platform::host
