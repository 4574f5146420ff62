#pragma once
// Port numbers and EC register addresses of the flash tools.
//
// ec::PortContext is the Windows tool's record of every port and EC register
// number it uses, with its defaults. The Windows tool's own record puts the
// driver binding first (write_port_fn, read_port_fn, driver_open_fn,
// driver_module) and embeds one ec::PortContext after it; the EC library
// only ever sees the ec::PortContext. The UEFI tool uses the same defaults
// for its Super I/O constants.
//
// ec::ChannelPorts is the UEFI tool's three 64-bit port variables (data,
// command, status); the channel handshake always reads their current values.
#include <stdint.h>

namespace ec {

// Status bits of an EC channel.
inline constexpr uint8_t OBF = 0x01;  // a byte waits on the data port
inline constexpr uint8_t IBF = 0x02;  // the EC has not yet taken the last byte

// The EC power-management channel at reset and at its flash position.
inline constexpr uint16_t PMC_RESET_DATA_PORT = 0x62;
inline constexpr uint16_t PMC_RESET_COMMAND_PORT = 0x66;
inline constexpr uint16_t PMC_FLASH_DATA_PORT = 0x202;
inline constexpr uint16_t PMC_FLASH_COMMAND_PORT = 0x206;

// Other ports the flash run touches.
inline constexpr uint16_t AUX_PORT_302 = 0x302;
inline constexpr uint16_t AUX_PORT_303 = 0x303;
inline constexpr uint16_t PIC_MASK_PORT = 0x21;     // legacy interrupt controller mask
inline constexpr uint8_t PIC_MASK_KEYBOARD = 0x02;  // IRQ 1

// The keyboard controller: a channel of the same shape (status and command
// on one port, OBF/IBF, a data port), which qvx turns off around flash mode.
inline constexpr uint16_t KBC_DATA_PORT = 0x60;
inline constexpr uint16_t KBC_COMMAND_PORT = 0x64;

// EC registers of the indirect memory window (16-bit EC addresses).
inline constexpr uint16_t EC_IND_ADDR0 = 0x103B;  // window address bits 0-7
inline constexpr uint16_t EC_IND_ADDR1 = 0x103C;  // bits 8-15
inline constexpr uint16_t EC_IND_ADDR2 = 0x103D;  // bits 16-23
inline constexpr uint16_t EC_IND_ADDR3 = 0x103E;  // bits 24-31
inline constexpr uint16_t EC_IND_DATA = 0x103F;   // the byte at the window address

struct PortContext {
  uint8_t sio_index_port = 0x2E;
  uint8_t sio_data_port = 0x2F;
  uint16_t pmc_status_port = PMC_FLASH_COMMAND_PORT;
  uint16_t pmc_command_port = PMC_FLASH_COMMAND_PORT;
  uint16_t pmc_data_port = PMC_FLASH_DATA_PORT;
  uint8_t obf_mask = OBF;
  uint8_t ibf_mask = IBF;
  uint16_t ind_addr3_value = 0x000F;
  uint16_t ind_addr0_reg = EC_IND_ADDR0;
  uint16_t ind_addr1_reg = EC_IND_ADDR1;
  uint16_t ind_addr2_reg = EC_IND_ADDR2;
  uint16_t ind_addr3_reg = EC_IND_ADDR3;
  uint16_t ind_data_reg = EC_IND_DATA;
  uint16_t aux_index_port = 0x300;
  uint16_t aux_data_port = 0x301;
};

struct ChannelPorts {
  uint64_t data = PMC_RESET_DATA_PORT;
  uint64_t command = PMC_RESET_COMMAND_PORT;
  uint64_t status = PMC_RESET_COMMAND_PORT;
};

// The UEFI tool's switch of its port variables, done just before the
// relocation and just before the restore.
inline void set_flash_position(ChannelPorts& ports) {
  ports.data = PMC_FLASH_DATA_PORT;
  ports.command = PMC_FLASH_COMMAND_PORT;
  ports.status = PMC_FLASH_COMMAND_PORT;
}
inline void set_reset_position(ChannelPorts& ports) {
  ports.data = PMC_RESET_DATA_PORT;
  ports.command = PMC_RESET_COMMAND_PORT;
  ports.status = PMC_RESET_COMMAND_PORT;
}

// The Windows tool's channel: the flash position, named by its PortContext.
inline ChannelPorts channel_ports_of(const PortContext& context) {
  return ChannelPorts{context.pmc_data_port, context.pmc_command_port, context.pmc_status_port};
}

}  // namespace ec
