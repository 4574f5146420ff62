#pragma once
// SPI transactions in follow mode, the two busy-poll shapes, and the entry
// into and exit from flash mode, as the 96 KB run spells them.
#include <stdint.h>

#include "ec/efi_status.h"
#include "ec/flash_protocol.h"
#include "ec/handshake.h"

namespace ec {

// Each returns the first status that was not EFI_SUCCESS (or EFI_SUCCESS).

// FOLLOW_ENABLE, FOLLOW_SPI_CMD, opcode: ends the open transaction and opens
// a new one with the opcode.
EfiStatus spi_command(EcChannel& channel, uint8_t opcode);
// FOLLOW_SPI_CMD, opcode: the opcode alone, after a FOLLOW_ENABLE sent on
// its own.
EfiStatus spi_opcode(EcChannel& channel, uint8_t opcode);
// FOLLOW_SPI_WRITE and one byte, for each of bits 16-23, 8-15, 0-7.
EfiStatus spi_address(EcChannel& channel, uint32_t address);
// FOLLOW_SPI_WRITE and one byte.
EfiStatus spi_write_byte(EcChannel& channel, uint8_t value);
// FOLLOW_SPI_READ, then the data port. Any time-out makes the byte
// untrustworthy (it may be a stale one), so it is reported, never hidden.
EfiStatus spi_read_byte(EcChannel& channel, uint8_t& value);

// Busy polls, each bounded by `budget_us` of Clock time (the program's form
// says how long). EFI_SUCCESS once bit 0 reads clear; EFI_TIMEOUT when the
// budget ran out with the flash still busy (a status read that timed out
// counts as busy); EFI_ABORTED when a stopped channel ended the poll.
// After an erase: a new SPI_RDSR transaction for every poll.
EfiStatus wait_erase_done(EcChannel& channel, uint64_t budget_us);
// After a page program: one SPI_RDSR transaction for the whole poll.
EfiStatus wait_program_done(EcChannel& channel, uint64_t budget_us);

// The acknowledgement wait after EC_CMD_ENTER_FLASH: it ends at the first
// EC_FLASH_ACK, after max_attempts reads (0: no cap) or once max_us of Clock
// time has passed (0: no cap), whichever comes first. A read that timed out
// counts as an attempt; on a channel that stops after a time-out it ends the
// wait (EFI_ABORTED).
struct AckBound {
  uint32_t max_attempts;
  uint64_t max_us;
};

// EFI_SUCCESS when EC_FLASH_ACK came, EFI_TIMEOUT when it did not,
// EFI_ABORTED when a stopped channel ended the wait.
EfiStatus wait_flash_ack(EcChannel& channel, AckBound bound);

inline constexpr uint32_t FLASH_BEGIN_PAUSE_US = 200'000;
inline constexpr uint32_t FLASH_EXIT_PAUSE_US = 200'000;

// How far an entry into flash mode got, so that a stopped run leaves only
// what it entered.
enum class FlashEntry : uint8_t {
  not_sent,     // EC_CMD_ENTER_FLASH never reached the EC
  unconfirmed,  // sent, but no EC_FLASH_ACK came
  entered,      // acknowledged
};

// EC_CMD_ENTER_FLASH, the acknowledgement wait, EC_CMD_FLASH_BEGIN and the
// 200 ms pause. EFI_SUCCESS, EFI_TIMEOUT (no acknowledgement, or 0xDC could
// not be written: `reached` is then not_sent and no data byte was read) or
// EFI_ABORTED (a stopped channel, or a wait of EC_CMD_FLASH_BEGIN that ran
// out: `reached` is then entered and the channel's last failure names the
// wait); `reached` tells how far it got.
EfiStatus enter_flash_mode(EcChannel& channel, AckBound bound, FlashEntry& reached);

// FOLLOW_ENABLE, FOLLOW_DISABLE, EC_CMD_EXIT_FLASH, then the 200 ms pause.
EfiStatus leave_flash_mode(EcChannel& channel);

}  // namespace ec
