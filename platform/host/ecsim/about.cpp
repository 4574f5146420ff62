// The one source of ecsim that sees the version header: a new commit
// rebuilds this file and relinks, not the command line.
#include "platform/host/ecsim/about.h"

#include <ec_version.h>

namespace platform::host {

const char* ecsim_version_line() {
  return "ecsim " EC_PROJECT_VERSION " (commit " EC_PROJECT_COMMIT ")";
}

}  // namespace platform::host
