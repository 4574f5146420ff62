#pragma once
// The fixed 96 KB flash run of the Windows and UEFI tools: move the EC
// channel, enter flash mode, erase 24 sectors, program 384 pages, read back
// and compare, leave flash mode, move the channel back.
//
// One body serves both tools; the differences are the UpdateForm records
// WINDOWS_FORM and UEFI_FORM (flash_update_form.cpp).
#include <stddef.h>
#include <stdint.h>

#include "ec/clock.h"
#include "ec/console.h"
#include "ec/efi_status.h"
#include "ec/port_context.h"
#include "ec/ports.h"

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
  // The Windows tool's flash_image: the low byte of each entry.
  static ImageBytes from_entries(const uint32_t* entries, size_t count) {
    return ImageBytes(nullptr, entries, count);
  }
  // The UEFI tool's loaded file.
  static ImageBytes from_bytes(const uint8_t* bytes, size_t length) {
    return ImageBytes(bytes, nullptr, length);
  }
  uint8_t at(size_t i) const {
    if (i >= length_) return 0xFF;
    return bytes_ != nullptr ? bytes_[i] : static_cast<uint8_t>(entries_[i] & 0xFF);
  }

 private:
  ImageBytes(const uint8_t* bytes, const uint32_t* entries, size_t length)
      : bytes_(bytes),
        entries_(entries),
        length_(bytes == nullptr && entries == nullptr ? 0 : length) {}
  const uint8_t* bytes_;
  const uint32_t* entries_;
  size_t length_;
};

// The Windows tool's run. verify_ok is the tool's static flag: set to 0 at
// every difference and also when the run timed out (it never passed), never
// set back to 1. Prints narrow text with console attributes.
UpdateOutcome flash_update(Ports& ports, Clock& clock, Console& console, const PortContext& context,
                           const uint32_t* flash_image, size_t entries, uint8_t& verify_ok);

// The UEFI tool's run on its three port variables (switched to 0x202/0x206
// and back by the run). Prints wide text; never changes colours.
UpdateOutcome flash_update(Ports& ports, Clock& clock, Console& console,
                           ChannelPorts& port_variables, const uint8_t* image, size_t length);

}  // namespace ec
