#pragma once
// Finding the EFI_SHELL_PROTOCOL instance.
#include "platform/uefi/support/shell_protocol.h"

namespace platform::uefi {

// LocateProtocol by the shell protocol's GUID, no registration key. No
// caching: callers that want a cache keep it (and retry after a failure).
// Gives null when the shell protocol is not installed.
ShellProtocol* locate_shell_protocol();

}  // namespace platform::uefi
