#pragma once
// The vocabulary of the EC flash-mode protocol: EC commands, follow-mode
// commands, keyboard-controller commands, SPI opcodes, and the fixed range
// of the 96 KB flash run.
//
// The names sit in an inline namespace so that a program speaking the
// protocol (qvx) can take exactly this vocabulary unqualified with
// `using namespace ec::protocol;`.
#include <stdint.h>

namespace ec {
inline namespace protocol {

// EC commands, written to the command port outside follow mode.
inline constexpr uint8_t EC_CMD_ENTER_FLASH = 0xDC;
inline constexpr uint8_t EC_FLASH_ACK = 0x33;  // the answer to EC_CMD_ENTER_FLASH
inline constexpr uint8_t EC_CMD_FLASH_PREP_E = 0xDD;
inline constexpr uint8_t EC_CMD_FLASH_PREP = 0xDE;
inline constexpr uint8_t EC_CMD_FLASH_BEGIN = 0x91;
inline constexpr uint8_t EC_CMD_FLASH_FAILED = 0x92;
inline constexpr uint8_t EC_CMD_EXIT_FLASH = 0xFC;
inline constexpr uint8_t EC_CMD_EXIT_FLASH_RESET = 0xFE;
inline constexpr uint8_t EC_CMD_FLASH_DONE = 0xA0;

// Follow-mode commands, written to the command port in flash mode.
inline constexpr uint8_t FOLLOW_ENABLE = 0x01;     // end the open transaction, open a new one
inline constexpr uint8_t FOLLOW_SPI_CMD = 0x02;    // operand: the opcode
inline constexpr uint8_t FOLLOW_SPI_WRITE = 0x03;  // operand: an address, data or dummy byte
inline constexpr uint8_t FOLLOW_SPI_READ = 0x04;   // one byte comes back on the data port
inline constexpr uint8_t FOLLOW_DISABLE = 0x05;    // end the transaction

// Keyboard-controller commands.
inline constexpr uint8_t KBC_CMD_DISABLE_KBD = 0xAD;
inline constexpr uint8_t KBC_CMD_ENABLE_KBD = 0xAE;

// SPI flash opcodes (JEDEC meaning).
inline constexpr uint8_t SPI_WRSR = 0x01;         // write status register
inline constexpr uint8_t SPI_PP = 0x02;           // page program
inline constexpr uint8_t SPI_READ = 0x03;         // read, no dummy byte
inline constexpr uint8_t SPI_WRDI = 0x04;         // write disable
inline constexpr uint8_t SPI_RDSR = 0x05;         // read status register; bit 0 busy
inline constexpr uint8_t SPI_WREN = 0x06;         // write enable
inline constexpr uint8_t SPI_FAST_READ = 0x0B;    // read with one dummy byte
inline constexpr uint8_t SPI_SE_4K = 0x20;        // erase a 4 KB sector
inline constexpr uint8_t SPI_RDSR2 = 0x35;        // read status register 2
inline constexpr uint8_t SPI_EWSR = 0x50;         // enable write of the status register
inline constexpr uint8_t SPI_RDID = 0x9F;         // JEDEC identification
inline constexpr uint8_t SPI_RES = 0xAB;          // read electronic signature (3 dummy bytes)
inline constexpr uint8_t SPI_AAI_WORD = 0xAD;     // auto-address-increment word program
inline constexpr uint8_t SPI_AAI_BYTE = 0xAF;     // auto-address-increment byte program
inline constexpr uint8_t SPI_ERASE_1K = 0xD7;     // erase (1 KB on the EC's own flash)
inline constexpr uint8_t SPI_BLOCK_ERASE = 0xD8;  // erase (64 KB block on most parts)

// Flash status register bits.
inline constexpr uint8_t SPI_STATUS_BUSY = 0x01;
inline constexpr uint8_t SPI_STATUS_WEL = 0x02;  // write-enable latch

// The fixed range of the Windows and UEFI flash runs.
inline constexpr uint32_t FLASH_REGION_SIZE = 0x18000;  // 98,304 bytes
inline constexpr uint32_t FLASH_SECTOR_SIZE = 0x1000;   // 4 KB erase unit
inline constexpr uint32_t FLASH_PAGE_SIZE = 0x100;      // 256-byte program unit

}  // namespace protocol
}  // namespace ec
