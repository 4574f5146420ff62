#pragma once
// The size of an SPI flash part as its JEDEC identification tells it: the
// one table of chip sizes, read by qvx's checks and by the 96 KB run's
// refusal of a part it would overrun.
#include <stdint.h>

namespace ec {

// Bytes, from the manufacturer byte and the capacity byte (the first and
// the third identification byte); 0 when the identification does not tell
// (a capacity byte that is not a size code, the EC's own flash, a part
// that answered 0x00).
uint64_t flash_chip_size(uint8_t manufacturer, uint8_t capacity);

// The part's size when it is known and smaller than the 96 KB the Windows
// and UEFI runs erase and write (their addresses would wrap round inside
// it); 0 when the run fits or the size is not told.
uint64_t too_small_for_flash_run(uint8_t manufacturer, uint8_t capacity);

}  // namespace ec
