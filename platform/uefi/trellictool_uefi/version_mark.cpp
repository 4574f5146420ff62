// The version a person can find in TrellicToolUefi.efi (`strings
// TrellicToolUefi.efi | grep commit`). The tool shows no banner, so nothing
// reads this text: the attributes keep the compiler and the linker from
// dropping it.
#include <ec_version.h>

namespace platform::uefi {

[[gnu::used, gnu::retain]] extern const char trellictool_uefi_version_mark[] =
    "TrellicToolUefi " EC_PROJECT_VERSION " (commit " EC_PROJECT_COMMIT ")";

}  // namespace platform::uefi
