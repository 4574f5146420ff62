#pragma once
// qvx's --help and --version text (host build).
#include "platform/host/about/about_request.h"

namespace platform::host {

AboutText qvx_about();

}  // namespace platform::host
