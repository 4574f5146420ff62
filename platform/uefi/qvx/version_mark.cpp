// The version a person can find in qvx.efi (`strings qvx.efi | grep commit`).
// The screen keeps the utility's own banner, so nothing reads this text: the
// attributes keep the compiler and the linker from dropping it.
#include <ec_version.h>

namespace platform::uefi {

[[gnu::used, gnu::retain]] extern const char qvx_version_mark[] =
    "qvx " EC_PROJECT_VERSION " (commit " EC_PROJECT_COMMIT ")";

}  // namespace platform::uefi
