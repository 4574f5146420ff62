#pragma once
// JEDEC identification of the SPI flash through the EC's indirect memory
// window, read while the EC firmware keeps running (no flash mode).
#include <stdint.h>

#include "ec/console.h"
#include "ec/port_context.h"
#include "ec/ports.h"

namespace ec {

// Window addresses that reach the SPI bus instead of memory.
inline constexpr uint32_t SPI_WINDOW_END = 0x0FFFFEFF;   // a data write ends the transaction
inline constexpr uint32_t SPI_WINDOW_XFER = 0x0FFFFDFF;  // data bytes travel on SPI

// The three bytes in the order received: manufacturer, memory type,
// capacity. No status: the bytes are whatever the window returns.
void read_spi_id(Ports& ports, const PortContext& context, uint8_t& manufacturer,
                 uint8_t& memory_type, uint8_t& capacity);

// "SPI ID:%02x %0x %0x \r\n"
void print_spi_id(Console& console, uint8_t manufacturer, uint8_t memory_type, uint8_t capacity);

}  // namespace ec
