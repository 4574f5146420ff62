// SPI identification through the indirect memory window.
#include "ec/spi_id.h"

#include "ec/flash_protocol.h"
#include "ec/format.h"
#include "ec/superio.h"

namespace ec {
namespace {

// All four window address bytes, highest first, every time; the top byte
// comes from the context.
void select_window(Ports& ports, const PortContext& c, uint32_t address) {
  ec_indirect_write(ports, c, c.ind_addr3_reg, static_cast<uint8_t>(c.ind_addr3_value & 0xFF));
  ec_indirect_write(ports, c, c.ind_addr2_reg, static_cast<uint8_t>(address >> 16));
  ec_indirect_write(ports, c, c.ind_addr1_reg, static_cast<uint8_t>(address >> 8));
  ec_indirect_write(ports, c, c.ind_addr0_reg, static_cast<uint8_t>(address));
}

void end_transaction(Ports& ports, const PortContext& c) {
  select_window(ports, c, SPI_WINDOW_END);
  ec_indirect_write(ports, c, c.ind_data_reg, 0x00);
}

uint8_t transfer_in(Ports& ports, const PortContext& c) {
  ec_indirect_write(ports, c, c.ind_data_reg, 0x00);
  return ec_indirect_read(ports, c, c.ind_data_reg);
}

}  // namespace

void read_spi_id(Ports& ports, const PortContext& context, uint8_t& manufacturer,
                 uint8_t& memory_type, uint8_t& capacity) {
  end_transaction(ports, context);
  select_window(ports, context, SPI_WINDOW_XFER);
  ec_indirect_write(ports, context, context.ind_data_reg, SPI_RDID);
  manufacturer = transfer_in(ports, context);
  memory_type = transfer_in(ports, context);
  capacity = transfer_in(ports, context);
  end_transaction(ports, context);
  // Leave the window pointing at low memory again.
  ec_indirect_write(ports, context, context.ind_addr3_reg, 0x00);
  ec_indirect_write(ports, context, context.ind_addr2_reg, 0x00);
}

void print_spi_id(Console& console, uint8_t manufacturer, uint8_t memory_type, uint8_t capacity) {
  print(console, "SPI ID:%02x %0x %0x \r\n", manufacturer, memory_type, capacity);
}

}  // namespace ec
