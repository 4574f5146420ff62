#pragma once
// What differs between one program's 96 KB flash run and another's: the
// type of a program's form. Each program defines its own form in its own
// folder (trellictool/run_form.cpp, trellictool_uefi/run_form.cpp); nothing
// here holds a program's value.
#include <stdint.h>

#include "ec/flash_mode_scope.h"
#include "ec/handshake.h"
#include "ec/spi_transaction.h"
#include "ec/stop_state.h"

namespace ec {

// The pauses after each pair of auxiliary writes (0x302/0x303).
inline constexpr uint32_t AUX_FIRST_PAUSE_US = 20'000;
inline constexpr uint32_t AUX_SECOND_PAUSE_US = 1'000'000;

// Every line the run prints, by name, in the console's language (char:
// narrow, char16_t: wide). A null field is a line this program does not
// print; the run checks each one before it prints.
template <typename Char>
struct RunTexts {
  const Char* erase_progress;  // one %d: the percent; the line stays open
  const Char* erase_done;
  const Char* program_progress;  // one %d: the percent; the line stays open
  const Char* program_done;
  const Char* verify_progress;  // one %d: the percent; the line stays open
  const Char* verify_done;
  const Char* difference;  // read value, image value (a form that lists every difference)
  const Char* verify_failed;
  const Char* success;       // after EC_CMD_FLASH_DONE went out
  const Char* stop_reason;   // one argument: the reason, a narrow string
  const Char* line_break;    // ends an open progress line before a stop reason
  const Char* stop_state;    // after the stop reason: the state line, a narrow string
  const Char* verify_state;  // after a failed verify's line: the state line, a narrow string
};
using NarrowRunTexts = RunTexts<char>;
using WideRunTexts = RunTexts<char16_t>;

struct UpdateForm {
  // Exactly one of the two: the UEFI console (wide) or standard output (narrow).
  const NarrowRunTexts* narrow_texts;
  const WideRunTexts* wide_texts;
  bool auxiliary_writes;             // 0x302/0x303 writes and their pauses
  bool colours;                      // light green run, light red failure
  bool switch_port_variables;        // UEFI port variables follow the channel
  bool follow_enable_after_program;  // FOLLOW_ENABLE after each page's poll
  bool list_every_difference;        // else stop at the first one
  uint32_t verify_pause_us;          // before leaving flash mode
  bool send_flash_failed;            // EC_CMD_FLASH_FAILED after a failed verify
  ChannelPolicy channel;
  AckBound ack;
  uint64_t busy_poll_us;              // how long one busy poll may last
  LeavePolicy leave;                  // how a stop leaves flash mode
  const StopStateTexts* state_texts;  // the line after a stop reason
};

}  // namespace ec
