// Super I/O register access, EC channel relocation, indirect EC access.
#include "ec/superio.h"

#include <stddef.h>

namespace ec {
namespace {

// Drives the Super I/O configuration registers through an index port and a data port. Fixed tables
// of register writes, played in order, move the EC channel and put it back. EC registers are
// reached one level deeper: a second index/data pair inside configuration space takes the address,
// then the byte. Order matters throughout, since each write depends on the index or logical device
// chosen before it.
struct RegisterWrite {
  uint8_t reg;
  uint8_t value;
};

// Logical device 0x0F at base 0, active, with register 0x23 set: written
// before the channel is moved and once more after it.
constexpr RegisterWrite kLdn0fSetup[] = {
    {SIO_LDN, SIO_LDN_0F}, {SIO_IOBASE0_HI, 0x00}, {SIO_IOBASE0_LO, 0x00},
    {SIO_ACTIVATE, 0x01},  {SIO_REG_23, 0x01},
};

// The device is selected first, because the registers after it act on the selected one. It is
// inactive while its bases change, so it never answers at a half-written address. Port 0x206 goes
// out as 0x02, then 0x06.
constexpr RegisterWrite kMoveToFlash[] = {
    {SIO_LDN, SIO_LDN_PMC},
    {SIO_ACTIVATE, 0x00},
    {SIO_IOBASE0_HI, PMC_FLASH_DATA_PORT >> 8},
    {SIO_IOBASE0_LO, PMC_FLASH_DATA_PORT & 0xFF},
    {SIO_IOBASE1_HI, PMC_FLASH_COMMAND_PORT >> 8},
    {SIO_IOBASE1_LO, PMC_FLASH_COMMAND_PORT & 0xFF},
    {SIO_ACTIVATE, 0x01},
};

constexpr RegisterWrite kRestore[] = {
    {SIO_LDN, SIO_LDN_PMC},
    {SIO_ACTIVATE, 0x00},
    {SIO_IOBASE0_HI, PMC_RESET_DATA_PORT >> 8},
    {SIO_IOBASE0_LO, PMC_RESET_DATA_PORT & 0xFF},
    {SIO_IOBASE1_HI, PMC_RESET_COMMAND_PORT >> 8},
    {SIO_IOBASE1_LO, PMC_RESET_COMMAND_PORT & 0xFF},
    {SIO_ACTIVATE, 0x01},
};

template <size_t N>
void write_all(Ports& ports, const PortContext& context, const RegisterWrite (&writes)[N]) {
  for (const RegisterWrite& w : writes) sio_write(ports, context, w.reg, w.value);
}

// Steps shared by the indirect write and read: the EC address, high byte first.
void select_ec_address(Ports& ports, const PortContext& context, uint16_t address) {
  // Address 0x1234 sends 0x12 through IND_EC_ADDR_HI, then 0x34 through IND_EC_ADDR_LO.
  sio_write(ports, context, SIO_IND_INDEX, IND_EC_ADDR_HI);
  sio_write(ports, context, SIO_IND_DATA, static_cast<uint8_t>(address >> 8));
  sio_write(ports, context, SIO_IND_INDEX, IND_EC_ADDR_LO);
  sio_write(ports, context, SIO_IND_DATA, static_cast<uint8_t>(address & 0xFF));
  // Leaves the inner index on the data register, so the caller's next SIO_IND_DATA access reaches
  // the EC byte.
  sio_write(ports, context, SIO_IND_INDEX, IND_EC_DATA);
}

}  // namespace

void sio_write(Ports& ports, uint16_t index_port, uint16_t data_port, uint8_t reg, uint8_t value) {
  // The pair must stay together: another index write in between would redirect the value.
  ports.write(index_port, reg);
  ports.write(data_port, value);
}

uint8_t sio_read(Ports& ports, uint16_t index_port, uint16_t data_port, uint8_t reg) {
  ports.write(index_port, reg);
  return ports.read(data_port);
}

void ec_indirect_write(Ports& ports, const PortContext& context, uint16_t address, uint8_t value) {
  select_ec_address(ports, context, address);
  sio_write(ports, context, SIO_IND_DATA, value);
}

uint8_t ec_indirect_read(Ports& ports, const PortContext& context, uint16_t address) {
  select_ec_address(ports, context, address);
  return sio_read(ports, context, SIO_IND_DATA);
}

void pmc_relocate(Ports& ports, const PortContext& context) {
  write_all(ports, context, kLdn0fSetup);
  write_all(ports, context, kMoveToFlash);
  write_all(ports, context, kLdn0fSetup);
}

void pmc_restore(Ports& ports, const PortContext& context) {
  // Selects its own logical device, so it does not depend on the one pmc_relocate left selected.
  write_all(ports, context, kRestore);
}

}  // namespace ec
