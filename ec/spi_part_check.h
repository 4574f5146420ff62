#pragma once
// The SPI identification before a 96 KB flash run, and the refusal of a
// part known to be smaller: the run erases and writes 96 KB whatever the
// part, and on a smaller one its addresses would wrap round and leave
// nothing of the firmware. Read through the EC's indirect window, outside
// flash mode, so a refused part was never touched.
#include <stddef.h>
#include <stdint.h>

#include "ec/port_context.h"
#include "ec/ports.h"
#include "ec/run_result.h"

namespace ec {

// The identification, the part's size in KB, the run's 96 KB.
inline constexpr const char* PART_TOO_SMALL =
    "SPI ID %02x %x %x: the flash is %u KB, smaller than the %u KB this tool writes; the flash "
    "was not touched.\n";

struct SpiPart {
  uint8_t manufacturer = 0;
  uint8_t memory_type = 0;
  uint8_t capacity = 0;
  // The part's size in bytes when it is known and smaller than the run;
  // 0 for any other part (the run goes on).
  uint64_t too_small_size = 0;

  bool too_small() const { return too_small_size != 0; }
};

// Reads the three identification bytes, notes them in `result` when one is
// given, and checks the part's known size against the run's.
[[nodiscard]] SpiPart identify_spi_part(Ports& ports, const PortContext& context,
                                        RunResult* result);

// The refusal line of a part that is too small (PART_TOO_SMALL), in `out`.
void format_part_too_small(char* out, size_t capacity, const SpiPart& part);

}  // namespace ec
