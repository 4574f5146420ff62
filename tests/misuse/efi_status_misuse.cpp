// Uses of ec::EfiStatus that must not compile, one per case (MISUSE=n), and
// the proper uses (MISUSE undefined) that must: tests/misuse/misuse.cmake
// compiles each and checks the compiler's refusal names the fault.
#include <stdint.h>

#include "ec/efi_status.h"
#include "ec/handshake.h"

namespace {

ec::EfiStatus make() {
  return ec::EFI_TIMEOUT;
}

}  // namespace

int use(ec::EcChannel& channel) {
#if !defined(MISUSE)
  const ec::EfiStatus status = make();
  (void)ec::ec_send_command(channel, 0x01);  // a deliberate drop says so
  return ec::efi_error(status) && status.code() == (ec::EFI_ERROR_BIT | 18) ? 1 : 0;
#elif MISUSE == 1
  make();  // a status dropped unseen
  return 0;
#elif MISUSE == 2
  ec::ec_send_command(channel, 0x01);  // a handshake's status dropped unseen
  return 0;
#elif MISUSE == 3
  const uint64_t code = make();  // a status taken for a number
  return static_cast<int>(code);
#elif MISUSE == 4
  const ec::EfiStatus status = 0x12;  // a number taken for a status
  return status == ec::EFI_SUCCESS;
#elif MISUSE == 5
  return make() == 0 ? 1 : 0;  // a status compared with a number
#endif
}
