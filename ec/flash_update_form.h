#pragma once
// What differs between the Windows tool's and the UEFI tool's flash run.
#include <stdint.h>

#include "ec/handshake.h"
#include "ec/spi_transaction.h"
#include "ec/stop_state.h"

namespace ec {

// Every text the run prints; a form leaves out what it does not print.
enum class RunText : uint8_t {
  erase_progress,
  erase_done,
  program_progress,
  program_done,
  verify_progress,
  verify_done,
  difference,  // read value, image value
  verify_failed,
  success,
  stop_reason,  // one argument: the reason, a narrow string
  line_break,   // ends an open progress line before a stop reason
  stop_state,   // after the stop reason: one argument, the state line, a narrow string
  count,
};

struct UpdateForm {
  bool wide_text;                     // UEFI console (wide) or standard output (narrow)
  const char* const* narrow_texts;    // indexed by RunText
  const char16_t* const* wide_texts;  // indexed by RunText
  bool auxiliary_writes;              // 0x302/0x303 writes and their pauses
  bool colours;                       // light green run, light red failure
  bool switch_port_variables;         // UEFI port variables follow the channel
  bool follow_enable_after_program;   // FOLLOW_ENABLE after each page's poll
  bool list_every_difference;         // else stop at the first one
  uint32_t verify_pause_us;           // before leaving flash mode
  bool send_flash_failed;             // EC_CMD_FLASH_FAILED after a failed verify
  ChannelPolicy channel;
  AckBound ack;
  const StopStateTexts* state_texts;  // the line after a stop reason
};

extern const UpdateForm WINDOWS_FORM;
extern const UpdateForm UEFI_FORM;

}  // namespace ec
