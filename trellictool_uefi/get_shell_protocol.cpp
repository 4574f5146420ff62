/*
 * Keeps the first non-null shell pointer in one file-wide variable, so later calls ignore which
 * Firmware they are given.
 */
#include "trellictool_uefi/get_shell_protocol.h"

namespace trellictool_uefi {
namespace {

constinit ShellFiles* cached_shell = nullptr;

}  // namespace

ShellFiles* get_shell_protocol(Firmware& firmware) {
  if (cached_shell == nullptr) cached_shell = firmware.locate_shell_protocol();
  return cached_shell;
}

void forget_shell_protocol() {
  cached_shell = nullptr;
}

}  // namespace trellictool_uefi
