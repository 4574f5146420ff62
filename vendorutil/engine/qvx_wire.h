#pragma once
// The bytes qvx puts on the wire: its constant ports, the EC and keyboard-
// controller commands, the follow-mode commands and the SPI opcodes it
// sends through them.
#include <stdint.h>

namespace qvx {

// qvx never moves the EC channel: it stays at its reset position.
inline constexpr uint16_t QVX_EC_DATA_PORT = 0x62;
inline constexpr uint16_t QVX_EC_CMD_PORT = 0x66;
inline constexpr uint16_t QVX_KBC_DATA_PORT = 0x60;
inline constexpr uint16_t QVX_KBC_CMD_PORT = 0x64;

inline constexpr uint8_t QVX_OBF = 0x01;  // a byte waits on the data port
inline constexpr uint8_t QVX_IBF = 0x02;  // the last byte has not been taken yet

// EC commands outside follow mode.
inline constexpr uint8_t EC_CMD_ENTER_FLASH = 0xDC;
inline constexpr uint8_t EC_FLASH_ACK = 0x33;
inline constexpr uint8_t EC_CMD_FLASH_PREP_E = 0xDD;
inline constexpr uint8_t EC_CMD_FLASH_PREP = 0xDE;
inline constexpr uint8_t EC_CMD_EXIT_FLASH = 0xFC;
inline constexpr uint8_t EC_CMD_EXIT_FLASH_RESET = 0xFE;

// Keyboard-controller commands.
inline constexpr uint8_t KBC_CMD_DISABLE_KBD = 0xAD;
inline constexpr uint8_t KBC_CMD_ENABLE_KBD = 0xAE;

// Follow-mode commands (flash mode only).
inline constexpr uint8_t FOLLOW_ENABLE = 0x01;
inline constexpr uint8_t FOLLOW_SPI_CMD = 0x02;
inline constexpr uint8_t FOLLOW_SPI_WRITE = 0x03;
inline constexpr uint8_t FOLLOW_SPI_READ = 0x04;
inline constexpr uint8_t FOLLOW_DISABLE = 0x05;

// SPI opcodes.
inline constexpr uint8_t SPI_WRSR = 0x01;
inline constexpr uint8_t SPI_PP = 0x02;
inline constexpr uint8_t SPI_WRDI = 0x04;
inline constexpr uint8_t SPI_RDSR = 0x05;
inline constexpr uint8_t SPI_WREN = 0x06;
inline constexpr uint8_t SPI_FAST_READ = 0x0B;
inline constexpr uint8_t SPI_SE_4K = 0x20;
inline constexpr uint8_t SPI_RDSR2 = 0x35;
inline constexpr uint8_t SPI_EWSR = 0x50;
inline constexpr uint8_t SPI_RDID = 0x9F;
inline constexpr uint8_t SPI_RES = 0xAB;
inline constexpr uint8_t SPI_AAI_WORD = 0xAD;
inline constexpr uint8_t SPI_AAI_BYTE = 0xAF;
inline constexpr uint8_t SPI_ERASE_1K = 0xD7;
inline constexpr uint8_t SPI_BLOCK_ERASE = 0xD8;

// Flash status register bits.
inline constexpr uint8_t SPI_STATUS_BUSY = 0x01;
inline constexpr uint8_t SPI_STATUS_WEL = 0x02;

// EC chips that want a preparatory command before flash-mode entry.
inline constexpr bool chip_wants_prep(uint16_t chip_id) {
  return chip_id == 0x5D14 || chip_id == 0x5D15 || chip_id == 0x5D1B;
}

// The progress mark: U+2588 FULL BLOCK.
inline constexpr char16_t QVX_MARK = 0x2588;

}  // namespace qvx
