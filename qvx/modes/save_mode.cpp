#include "qvx/modes/save_mode.h"

#include <stdint.h>

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/env/progress.h"
#include "qvx/env/screen_rows.h"
#include "qvx/flash/spi_write.h"
#include "qvx/identify/spi_device_id.h"
#include "qvx/wire/flash_entry.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

constexpr const char* SAVE_FILE = "QVEFW.bin";
// Short enough for any FAT volume's 8.3 names.
constexpr const char* TEMP_FILE = "QVEFW.tmp";
constexpr uint32_t PIECE_SIZE = 0x8000;
constexpr int32_t PIECE_KB = 32;
// The piece counter is 16 bits wide: 65,535 pieces of 32 KB at most.
constexpr int32_t MAX_SAVE_KB = 65535 * PIECE_KB;
// One progress mark every this many bytes of a piece (six per piece).
constexpr uint32_t MARK_STEP = 6553;

enum class SaveResult { kOk, kTimedOut, kWriteFailed, kBeyondChip, kNotAcknowledged };

// The save mode's flash-mode entry: no keyboard-controller command, the
// preparatory command on the chips that want one, then the entry command
// and its acknowledgement. `flash` learns when 0xDC has been written. False
// after a wrong acknowledgement (reported at row 2): the byte read may have
// been any byte that waited, and then every byte read after it would be
// the one before, so nothing read from here on can be trusted.
bool enter_flash_quietly(QvxEnv& env, const RunOptions& options, ec::FlashModeScope& flash) {
  if (chip_wants_prep(env.chip_id))
    send_ec_cmd(env, options.e ? EC_CMD_FLASH_PREP_E : EC_CMD_FLASH_PREP);
  if (!send_enter_flash_cmd(env)) return true;
  note_entry(env, flash, ec::FlashEntry::unconfirmed);
  const uint8_t ack = read_ec_data(env);
  note_answer(env, ack);
  if (env.channel.stopped()) return true;
  if (ack == EC_FLASH_ACK) {
    note_entry(env, flash, ec::FlashEntry::entered);
    return true;
  }
  env.console.set_cursor(SCREEN_COLUMN, SCREEN_ROW_ACK_FAIL);
  ec::wprint(env.console, u"EC ACK Fail. \n\n");
  print_reason(env,
               "\n\rThe EC answered 0x%02X, not 0x%02X, to flash mode; nothing was saved and "
               "QVEFW.bin was kept.\n\r",
               ack, EC_FLASH_ACK);
  return false;
}

// The size as it was typed: the number itself stops at the 32-bit range.
struct size_text {
  explicit size_text(const RunOptions& options) {
    if (options.size_text != nullptr) {
      text = options.size_text;
    } else {
      ec::snformat(digits, sizeof digits, "%d", options.size_k);
      text = digits;
    }
  }
  char digits[16];
  const char* text;
};

uint8_t exit_command(const RunOptions& options) {
  return options.j ? EC_CMD_EXIT_FLASH : EC_CMD_EXIT_FLASH_RESET;
}

// The read-out: one fast read from address 0, piece by piece into the
// buffer and from there into the file.
SaveResult save_firmware(QvxEnv& env, int32_t size_k, QvxFile* file, uint8_t* buffer) {
  const int32_t pieces = size_k / PIECE_KB;
  spi_write_disable(env);
  wait_spi_ready(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_FAST_READ);
  for (int i = 0; i < 4; ++i) send_spi_data(env, 0x00);  // address 0, then the dummy byte
  if (env.channel.stopped()) return SaveResult::kTimedOut;

  bool written = true;
  for (int32_t piece = 0; piece < pieces; ++piece) {
    for (uint32_t n = 0; n < PIECE_SIZE; ++n) {
      buffer[n] = read_spi_byte(env);
      if (env.channel.stopped()) return SaveResult::kTimedOut;
      if (n % MARK_STEP == 0) ec::wprint(env.console, u"%c", QVX_MARK);
    }
    // After a failed write the stream is still read to its end, so the
    // flash is left as a complete read would leave it; nothing more is
    // written, since the file is already wrong.
    if (written && env.files.fwrite(buffer, 1, PIECE_SIZE, file) != PIECE_SIZE) written = false;
  }
  wait_spi_ready(env);  // its own transaction ends the read stream
  if (env.channel.stopped()) return SaveResult::kTimedOut;
  if (!written) return SaveResult::kWriteFailed;
  ec::print(env.console, "-- Save OK!");
  return SaveResult::kOk;
}

// A size the chip's identification says it cannot hold; nothing is read.
bool beyond_chip(QvxEnv& env, int32_t size_k) {
  const uint64_t size = flash_chip_size(env.spi_device_id);
  if (size == 0 || uint64_t(size_k) * 1024 <= size) return false;
  print_reason(env,
               "\n\rSave size %d KB is larger than the flash chip (%d KB); nothing was saved.\n\r",
               size_k, static_cast<int>(size / 1024));
  return true;
}

}  // namespace

int save_mode(QvxEnv& env, const RunOptions& options) {
  if (options.size_k < PIECE_KB) {
    ec::print(env.console,
              "\n\rSave size %s KB is too small: at least %d KB (one piece) is saved.\n\r",
              size_text(options).text, PIECE_KB);
    return 1;
  }
  if (options.size_k > MAX_SAVE_KB) {
    ec::print(env.console, "\n\rSave size %s KB is too large: at most %d KB can be saved.\n\r",
              size_text(options).text, MAX_SAVE_KB);
    return 1;
  }
  ec::wprint(env.console, u"\nSave FW to QVEFW.bin : ");
  // Only a file made by this run: whatever already has the name (a link
  // planted there, or an earlier save that could not replace QVEFW.bin) is
  // neither written through nor lost.
  QvxFile* file = env.files.fopen(TEMP_FILE, "wb+x");
  if (file == nullptr) {
    if (env.files.exists(TEMP_FILE)) {
      ec::print(env.console,
                "\n\rQVEFW.tmp already exists (an earlier save, or a link); nothing was saved. "
                "Move it away and try again.\n\r");
    } else {
      ec::print(env.console, "open QVEFW.bin fail");
    }
    env.result.conclude(ec::RunOutcome::failed);
    return 1;
  }
  auto* buffer = static_cast<uint8_t*>(env.memory.malloc(PIECE_SIZE));
  if (buffer == nullptr) {
    ec::print(env.console,
              "\n\rNot enough memory for the 32 KB save buffer; nothing was saved.\n\r");
    env.result.conclude(ec::RunOutcome::failed);
    env.files.fclose(file);
    env.files.remove(TEMP_FILE);
    return 1;
  }

  ec::FlashModeScope flash(env.channel, env.console, QVX_LEAVE);
  env.set_phase("entering");
  SaveResult result = SaveResult::kTimedOut;
  if (!enter_flash_quietly(env, options, flash)) {
    result = SaveResult::kNotAcknowledged;
  } else if (!env.channel.stopped()) {
    env.set_phase("identifying");
    read_spi_device_id(env);
    if (!env.channel.stopped()) {
      env.set_phase("saving");
      result = beyond_chip(env, options.size_k) ? SaveResult::kBeyondChip
                                                : save_firmware(env, options.size_k, file, buffer);
    }
  }

  bool saved = result == SaveResult::kOk;
  const bool refused = result == SaveResult::kBeyondChip || result == SaveResult::kNotAcknowledged;
  if (refused) env.result.conclude(ec::RunOutcome::refused);
  if (result == SaveResult::kTimedOut) {
    stop_run(env, options, flash);
  } else {
    if (result == SaveResult::kWriteFailed) {
      ec::print(env.console,
                "\n\rWriting QVEFW.tmp failed; nothing was saved and QVEFW.bin was kept.\n\r");
    }
    // The mode's exit command (0xFC when the save was refused: the EC is
    // never reset when it may not be in flash mode), then the keyboard
    // unless /k.
    leave_flash_mode(env, options, flash, refused ? EC_CMD_EXIT_FLASH : exit_command(options),
                     true);
    if (env.channel.stopped()) {
      report_timeout(env);
      report_state(env);
      saved = false;
    } else if (refused) {
      report_state(env);  // a refusal after 0xDC says where it left the EC
    }
  }
  env.memory.free(buffer);
  if (env.files.fclose(file) != 0 && saved) {
    ec::print(env.console,
              "\n\rClosing QVEFW.tmp failed; nothing was saved and QVEFW.bin was kept.\n\r");
    saved = false;
  }
  // Only a complete save replaces the previous backup.
  if (!saved) {
    env.result.conclude(ec::RunOutcome::failed);  // a write or close failed
    env.files.remove(TEMP_FILE);
    return 1;
  }
  if (env.files.rename(TEMP_FILE, SAVE_FILE) != 0) {
    ec::print(env.console, "\n\rReplacing QVEFW.bin failed; the save is left in QVEFW.tmp.\n\r");
    env.result.conclude(ec::RunOutcome::failed);
    return 1;
  }
  env.result.conclude(ec::RunOutcome::done);
  return 0;
}

}  // namespace qvx
