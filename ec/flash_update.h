#pragma once
// The fixed 96 KB flash run of the Windows and UEFI tools: move the EC
// channel, enter flash mode, erase 24 sectors, program 384 pages, read back
// and compare, leave flash mode, move the channel back.
//
// One body serves both tools; the differences are each program's UpdateForm
// (trellictool/run_form.cpp, trellictool_uefi/run_form.cpp).
#include <stddef.h>
#include <stdint.h>

#include "ec/clock.h"
#include "ec/console.h"
#include "ec/efi_status.h"
#include "ec/flash_update_form.h"
#include "ec/port_context.h"
#include "ec/ports.h"
#include "ec/run_result.h"

namespace ec {

enum class UpdateOutcome : uint8_t {
  passed,         // the verify found the flash equal to the image
  verify_failed,  // the verify found a difference; flash mode was left normally
  timed_out,      // a wait ran out (the EC or the flash did not answer); the
                  // run stopped, left flash mode if it could, restored the channel
};

// The image as the run sees it: byte i for flash address i, 0xFF beyond its
// end; nothing is ever read past the end of the buffer.
class ImageBytes {
 public:
  ImageBytes(const uint8_t* bytes, size_t length)
      : bytes_(bytes), length_(bytes == nullptr ? 0 : length) {}
  uint8_t at(size_t i) const { return i < length_ ? bytes_[i] : 0xFF; }

 private:
  const uint8_t* bytes_;
  size_t length_;
};

// The run of `form` on the channel ports `where`: a form that switches its
// port variables moves them to 0x202/0x206 and back. The Super I/O ports
// and EC registers come from `context`. Prints the form's texts, wide or
// narrow, with colours when the form has them. A stop's line is
// followed by the state line; `result`, when given, learns the outcome, the
// stop's reason and phase and the state.
[[nodiscard]] UpdateOutcome flash_update(Ports& ports, Clock& clock, Console& console,
                                         ChannelPorts& where, const uint8_t* image, size_t length,
                                         const UpdateForm& form, const PortContext& context = {},
                                         RunResult* result = nullptr);

}  // namespace ec
