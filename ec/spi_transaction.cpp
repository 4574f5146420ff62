// Follow-mode SPI transactions, busy polls, flash-mode entry and exit.
#include "ec/spi_transaction.h"

namespace ec {
namespace {

// Sends each byte in turn; stops at the first that was not sent.
template <typename... Bytes>
EfiStatus send_all(EcChannel& channel, Bytes... bytes) {
  EfiStatus first = EFI_SUCCESS;
  const uint8_t list[] = {static_cast<uint8_t>(bytes)...};
  for (uint8_t b : list) {
    const EfiStatus status = ec_send_command(channel, b);
    if (status != EFI_SUCCESS && first == EFI_SUCCESS) first = status;
    if (channel.stopped()) break;
  }
  return first;
}

// One status byte; a read that was not clean counts as busy.
bool read_busy(EcChannel& channel, bool& busy) {
  uint8_t status = 0xFF;
  const EfiStatus result = spi_read_byte(channel, status);
  if (channel.stopped()) return false;
  busy = result != EFI_SUCCESS || (status & SPI_STATUS_BUSY) != 0;
  return true;
}

}  // namespace

EfiStatus spi_command(EcChannel& channel, uint8_t opcode) {
  return send_all(channel, FOLLOW_ENABLE, FOLLOW_SPI_CMD, opcode);
}

EfiStatus spi_opcode(EcChannel& channel, uint8_t opcode) {
  return send_all(channel, FOLLOW_SPI_CMD, opcode);
}

EfiStatus spi_address(EcChannel& channel, uint32_t address) {
  return send_all(channel, FOLLOW_SPI_WRITE, (address >> 16) & 0xFF, FOLLOW_SPI_WRITE,
                  (address >> 8) & 0xFF, FOLLOW_SPI_WRITE, address & 0xFF);
}

EfiStatus spi_write_byte(EcChannel& channel, uint8_t value) {
  return send_all(channel, FOLLOW_SPI_WRITE, value);
}

EfiStatus spi_read_byte(EcChannel& channel, uint8_t& value) {
  const EfiStatus sent = ec_send_command(channel, FOLLOW_SPI_READ);
  if (channel.stopped()) return sent;
  const EfiStatus read = ec_read_data(channel, value);
  return sent != EFI_SUCCESS ? sent : read;
}

EfiStatus wait_erase_done(EcChannel& channel, uint64_t budget_us) {
  Deadline deadline(channel.clock(), budget_us);
  for (;;) {
    // A command that did not go out shows in the read after it: a stopped
    // channel, or a read that was not clean, which counts as busy.
    (void)spi_command(channel, SPI_RDSR);
    bool busy = true;
    if (!read_busy(channel, busy)) return EFI_ABORTED;
    if (!busy) return EFI_SUCCESS;
    if (deadline.expired()) return EFI_TIMEOUT;
  }
}

EfiStatus wait_program_done(EcChannel& channel, uint64_t budget_us) {
  Deadline deadline(channel.clock(), budget_us);
  (void)spi_command(channel, SPI_RDSR);  // told by the reads, as in wait_erase_done
  for (;;) {
    bool busy = true;
    if (!read_busy(channel, busy)) return EFI_ABORTED;
    if (!busy) return EFI_SUCCESS;
    if (deadline.expired()) return EFI_TIMEOUT;
  }
}

EfiStatus wait_flash_ack(EcChannel& channel, AckBound bound) {
  const bool timed = bound.max_us != 0;
  Deadline deadline(channel.clock(), timed ? bound.max_us : 0);
  for (uint32_t attempts = 1;; ++attempts) {
    uint8_t answer = 0;
    const EfiStatus status = ec_read_data(channel, answer);
    if (channel.stopped()) return EFI_ABORTED;
    // A read that timed out is one attempt like any other: a slow EC may
    // still answer on the next.
    if (status == EFI_SUCCESS && answer == EC_FLASH_ACK) return EFI_SUCCESS;
    if (bound.max_attempts != 0 && attempts >= bound.max_attempts) return EFI_TIMEOUT;
    if (timed && deadline.expired()) return EFI_TIMEOUT;
  }
}

EfiStatus enter_flash_mode(EcChannel& channel, AckBound bound, FlashEntry& reached) {
  reached = FlashEntry::not_sent;
  const uint32_t before = channel.written();
  const EfiStatus sent = ec_send_command(channel, EC_CMD_ENTER_FLASH);
  if (channel.stopped()) {
    if (channel.written() != before) reached = FlashEntry::unconfirmed;
    return EFI_ABORTED;
  }
  // Without 0xDC on the wire no byte on the data port can be its answer: a
  // byte left waiting from before would pass for the acknowledgement.
  if (channel.written() == before) return efi_error(sent) ? sent : EFI_TIMEOUT;
  reached = FlashEntry::unconfirmed;
  const EfiStatus ack = wait_flash_ack(channel, bound);
  if (ack != EFI_SUCCESS) return ack;
  reached = FlashEntry::entered;
  // From the acknowledgement on every wait that runs out stops the run, on
  // either form: an EC that answered again later would otherwise be erased
  // without the 0x91 that begins its flash run.
  if (ec_send_command(channel, EC_CMD_FLASH_BEGIN) != EFI_SUCCESS) return EFI_ABORTED;
  channel.clock().pause_us(FLASH_BEGIN_PAUSE_US);
  return EFI_SUCCESS;
}

EfiStatus leave_flash_mode(EcChannel& channel) {
  const EfiStatus status = send_all(channel, FOLLOW_ENABLE, FOLLOW_DISABLE, EC_CMD_EXIT_FLASH);
  channel.clock().pause_us(FLASH_EXIT_PAUSE_US);
  return status;
}

}  // namespace ec
