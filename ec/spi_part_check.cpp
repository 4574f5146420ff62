#include "ec/spi_part_check.h"

#include "ec/flash_chip_size.h"
#include "ec/flash_protocol.h"
#include "ec/format.h"
#include "ec/spi_id.h"

namespace ec {

SpiPart identify_spi_part(Ports& ports, const PortContext& context, RunResult* result) {
  SpiPart part;
  read_spi_id(ports, context, part.manufacturer, part.memory_type, part.capacity);
  if (result != nullptr) result->note_spi_id(part.manufacturer, part.memory_type, part.capacity);
  part.too_small_size = too_small_for_flash_run(part.manufacturer, part.capacity);
  return part;
}

void format_part_too_small(char* out, size_t capacity, const SpiPart& part) {
  snformat(out, capacity, PART_TOO_SMALL, part.manufacturer, part.memory_type, part.capacity,
           static_cast<unsigned>(part.too_small_size / 1024),
           static_cast<unsigned>(FLASH_REGION_SIZE / 1024));
}

}  // namespace ec
