// The one source of the host TrellicToolUefi that sees the version header:
// a new commit rebuilds this file and relinks, nothing more.
#include "platform/host/trellictool_uefi/about.h"

#include <ec_version.h>

namespace platform::host {

AboutText trellictool_uefi_about() {
  return {
      "TrellicToolUefi",
      "TrellicToolUefi " EC_PROJECT_VERSION " (commit " EC_PROJECT_COMMIT ")",
      "Usage: TrellicToolUefi <image>      further arguments are ignored\n"
      "       TrellicToolUefi --plan <image>\n"
      "       TrellicToolUefi --help | -h | --version\n"
      "\n"
      "Erases, programs and verifies the first 96 KB of the EC's flash with the\n"
      "image (a file in the current folder), then powers the machine off when\n"
      "the verify passed.\n",
      "  0  verified (the machine was powered off); --plan: the run would go ahead\n"
      "  2  no image named\n"
      "  14 the image does not exist\n"
      "  15 the image is not a regular file\n"
      "  31 the image is empty\n"
      "  9  no memory for the image; 7 it could not be read\n"
      "  18 the EC did not confirm flash mode or stopped answering\n"
      "  27 the verify failed (the machine stays on)\n"
      "  74 the port backend failed or the session was lost\n",
  };
}

}  // namespace platform::host
