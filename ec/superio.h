#pragma once
// Super I/O configuration space of the EC: register access, the move of the
// EC channel to 0x202/0x206 and back, and indirect EC register access.
// Every sequence is written blind: nothing is read back, nothing waits.
#include <stdint.h>

#include "ec/port_context.h"
#include "ec/ports.h"

namespace ec {

// Configuration registers.
inline constexpr uint8_t SIO_LDN = 0x07;
inline constexpr uint8_t SIO_REG_23 = 0x23;
inline constexpr uint8_t SIO_IND_INDEX = 0x2E;
inline constexpr uint8_t SIO_IND_DATA = 0x2F;
inline constexpr uint8_t SIO_ACTIVATE = 0x30;
inline constexpr uint8_t SIO_IOBASE0_HI = 0x60;
inline constexpr uint8_t SIO_IOBASE0_LO = 0x61;
inline constexpr uint8_t SIO_IOBASE1_HI = 0x62;
inline constexpr uint8_t SIO_IOBASE1_LO = 0x63;

// Logical devices touched by the relocation.
inline constexpr uint8_t SIO_LDN_0F = 0x0F;
inline constexpr uint8_t SIO_LDN_PMC = 0x11;  // the EC power-management channel

// Indirect-access registers behind SIO_IND_INDEX / SIO_IND_DATA.
inline constexpr uint8_t IND_EC_ADDR_LO = 0x10;
inline constexpr uint8_t IND_EC_ADDR_HI = 0x11;
inline constexpr uint8_t IND_EC_DATA = 0x12;

// One register behind an index/data port pair: the register number to the
// index port, then the value written to or read from the data port. Also
// the BRAM's pair, which qvx finds through logical device 0x10.
void sio_write(Ports& ports, uint16_t index_port, uint16_t data_port, uint8_t reg, uint8_t value);
uint8_t sio_read(Ports& ports, uint16_t index_port, uint16_t data_port, uint8_t reg);

// One configuration register at the context's Super I/O ports.
inline void sio_write(Ports& ports, const PortContext& context, uint8_t reg, uint8_t value) {
  sio_write(ports, context.sio_index_port, context.sio_data_port, reg, value);
}
inline uint8_t sio_read(Ports& ports, const PortContext& context, uint8_t reg) {
  return sio_read(ports, context.sio_index_port, context.sio_data_port, reg);
}

// One EC register, reached while the EC firmware keeps running.
void ec_indirect_write(Ports& ports, const PortContext& context, uint16_t address, uint8_t value);
uint8_t ec_indirect_read(Ports& ports, const PortContext& context, uint16_t address);

// Move the EC channel to data 0x202 / command-status 0x206, and back to
// 0x62 / 0x66. The restore leaves logical device 0x0F as the move set it.
void pmc_relocate(Ports& ports, const PortContext& context);
void pmc_restore(Ports& ports, const PortContext& context);

}  // namespace ec
