#pragma once
// What a flash run would do, worked out by a dry run (--plan) after every
// check a real run makes before its first erase: the ranges it would
// erase, program and verify, the opcodes and program method the part gets,
// how it would leave flash mode. Plain data, filled by the program that
// plans (ec/flash_update_plan.h for the 96 KB run, qvx's block plan), printed
// by print_flash_plan, read by the host build for its record and its
// modelled-time estimate.
#include <stdint.h>

#include "ec/console.h"

namespace ec {

// One contiguous range of flash addresses, inclusive; `commands` erase or
// program commands cover it (0 for a read).
struct PlanRange {
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t commands = 0;
};

// A list of ranges: a range that starts where the last one ended is joined
// to it, so a run over many blocks lists one range per gap.
struct PlanRanges {
  static constexpr uint8_t kMax = 16;
  PlanRange range[kMax];
  uint8_t count = 0;
  bool more = false;   // ranges past kMax were left out of the list (not of the totals)
  uint64_t bytes = 0;  // every range's bytes, listed or not
  uint64_t commands = 0;

  void add(uint32_t first, uint64_t length, uint32_t commands);
};

enum class PlanProgram : uint8_t {
  pages,     // page program: one command per page piece of `program_unit` bytes
  aai_word,  // auto-address increment, two bytes a cycle
  aai_byte,  // auto-address increment, one byte a cycle
};

struct FlashPlan {
  bool made = false;
  PlanRanges erase;
  uint8_t erase_opcode = 0;          // the general erase's (qvx's areas may use another)
  uint32_t erase_unit = 0;           // bytes one erase command covers
  uint8_t area_erase_opcode = 0;     // 0: the same as erase_opcode
  uint32_t area_erase_commands = 0;  // of erase.commands, those with area_erase_opcode
  PlanRanges program;
  PlanProgram program_method = PlanProgram::pages;
  uint8_t program_opcode = 0;
  uint32_t program_unit = 0;  // bytes one program command (or AAI cycle) carries
  PlanRanges blank_check;     // read back after the erase, before programming
  PlanRanges verify;
  uint8_t read_opcode = 0;
  uint32_t status_writes = 0;        // status-register writes (unprotect) before erasing
  uint8_t exit_command = 0;          // the EC command that leaves flash mode
  bool exit_resets = false;          // the EC restarts on it
  uint8_t done_command = 0;          // sent after leaving (0: none)
  uint64_t pauses_us = 0;            // the fixed pauses the run makes (entry, exit, settling)
  bool obf_look_before_send = true;  // the program's channel reads OBF before each byte it sends
};

// Every line a plan prints, by name (the same for every program).
struct PlanTexts {
  const char* header;
  const char* erase;       // opcode, KB a command; the line goes on
  const char* area_erase;  // the areas' opcode where it differs; the line goes on
  const char* erase_count;
  const char* erase_range;  // first, last
  const char* program;      // method, opcode, bytes a command
  const char* page_program;
  const char* aai_word;
  const char* aai_byte;
  const char* program_range;
  const char* verify;  // read opcode
  const char* verify_range;
  const char* more_ranges;
  const char* unprotect;   // writes
  const char* leave_done;  // exit command, what it does, done command
  const char* leave;       // exit command, what it does
  const char* restarts;
  const char* no_reset;
  const char* go_ahead;
};
extern const PlanTexts PLAN_TEXTS;

// The plan's lines: the ranges, the opcodes, the way out.
void print_flash_plan(Console& console, const FlashPlan& plan);

// The last line of a plan the run would go ahead with.
void print_plan_go_ahead(Console& console);

}  // namespace ec
