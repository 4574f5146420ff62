#pragma once
// What a run did, filled by the program as it goes: the outcome, where a
// stop happened and what it left, the image and the SPI identification.
// The programs print the state line from it; the host builds also keep it
// as one record per run (EC_RESULT). Plain data: one instance per run, made
// by the program's entry.
#include <stddef.h>
#include <stdint.h>

#include "ec/flash_plan.h"
#include "ec/sha256.h"
#include "ec/spi_transaction.h"

namespace ec {

// How a run ended; every exit of every program maps to exactly one.
enum class RunOutcome : uint8_t {
  none,           // not decided yet (a run still under way)
  flashed,        // the image was written, read back equal, flash mode left
  verify_failed,  // written, but the read-back (or qvx's erase check) found a difference
  stopped,        // the EC, the keyboard controller or the flash stopped answering
                  // part-way; the state says what was left
  refused,        // a check of the input or the machine said no; nothing was changed
  failed,         // the platform failed: ports, driver, instance guard, memory, a file
  done,           // a mode that does not flash did its job (qvx: usage, save,
                  // version, checksum, test, protect)
  planned,        // a dry run (--plan) found the run would go ahead; nothing was changed
};

// "flashed", "verify_failed", ...; "none" for none.
const char* outcome_name(RunOutcome outcome);

// What a stop left behind, from what the run sent. Ranges are inclusive;
// an erase counts once its whole command went out, a write once the
// address of its page went out (the bytes after it may have been taken).
struct StopState {
  FlashEntry entry = FlashEntry::not_sent;  // how far flash-mode entry got
  bool left = false;                        // after the stop, flash mode was left
  bool erased = false;
  uint32_t erase_first = 0;
  uint32_t erase_last = 0;
  bool written = false;
  uint32_t write_first = 0;
  uint32_t write_last = 0;
  bool verified = false;  // the whole image was read back equal before the stop
  bool differs = false;   // a read-back found the flash unlike the image
  uint32_t first_difference = 0;
  // The EC was not in its normal mode when the run came: 0xDC went
  // unanswered or was answered with another byte, or a byte already waited
  // before it. An earlier run may have been cut short in flash mode, its
  // last page program or erase open (a follow-mode command of this run then
  // ends it): the flash may hold changes this run did not send.
  bool earlier_run = false;

  void note_erase(uint32_t address, uint32_t length);
  void note_write(uint32_t address, uint32_t length);
  // The first call names the first differing address; later ones keep it.
  void note_difference(uint32_t address);
  bool flash_changed() const { return erased || written; }
  // Whether the EC may still be in flash mode.
  bool maybe_in_flash_mode() const {
    return earlier_run || (entry != FlashEntry::not_sent && !left);
  }
};

struct ImageSeen {
  bool read = false;
  char name[256] = {};  // as the program was given it, UTF-8, cut to fit
  uint64_t size = 0;
  uint8_t sha256[SHA256_SIZE] = {};
};

struct RunResult {
  RunOutcome outcome = RunOutcome::none;
  // For a stop: the stop line's text and the step it happened in
  // ("entering", "erasing", ...); for a failed verify its failure line; for
  // a refusal or failure the reason where the program names one. Empty when
  // none.
  char reason[200] = {};
  const char* phase = nullptr;  // a constant text
  bool has_address = false;     // the address the phase was at (or the first difference)
  uint32_t address = 0;
  StopState state;
  bool spi_id_read = false;
  uint8_t spi_id[3] = {};
  ImageSeen image;
  FlashPlan plan;  // a dry run's plan, once every check passed

  void set_reason(const char* text);
  void set_phase(const char* name) {
    phase = name;
    has_address = false;
  }
  void set_phase(const char* name, uint32_t at) {
    phase = name;
    has_address = true;
    address = at;
  }
  // An address without a phase: where a run that ended found its fault
  // (the first differing address of a failed verify).
  void set_address(uint32_t at) {
    has_address = true;
    address = at;
  }
  void note_spi_id(uint8_t manufacturer, uint8_t memory_type, uint8_t capacity);
  // The image's name, size and digest, from the bytes the run will write.
  void note_image(const char* name, const uint8_t* bytes, size_t length);
  // Sets the outcome unless one was decided already (a stop stays a stop).
  void conclude(RunOutcome o) {
    if (outcome == RunOutcome::none) outcome = o;
  }
};

}  // namespace ec
