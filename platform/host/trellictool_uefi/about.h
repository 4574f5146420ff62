#pragma once
// TrellicToolUefi's --help and --version text (host build).
#include "platform/host/about/about_request.h"

namespace platform::host {

AboutText trellictool_uefi_about();

}  // namespace platform::host
