/*
 * Collects a run's address ranges into a bounded list with running totals, and prints a filled
 * plan through one shared table of formats. PlanRanges::add() must have built the ranges before
 * print_flash_plan() writes its lines in their fixed order. The go-ahead line is a separate call,
 * so the caller decides whether it follows.
 */
#include "ec/flash_plan.h"

#include <stdarg.h>

#include "ec/format.h"

namespace ec {

// The conversions must agree in order and type with the arguments passed to emit() below; its
// signature lets no compiler check them.
const PlanTexts PLAN_TEXTS = {
    .header = "Plan: nothing is erased, programmed or written.\n",
    .erase = "Erase opcode 0x%02X, %u KB a command",
    .area_erase = " (areas: opcode 0x%02X, 4 KB a command)",
    .erase_count = "; %u erase commands\n",
    .erase_range = "  erase   0x%06X-0x%06X\n",
    .program = "Program: %s, opcode 0x%02X, %u bytes a command\n",
    .page_program = "page program",
    .aai_word = "auto-address-increment word program",
    .aai_byte = "auto-address-increment byte program",
    .program_range = "  program 0x%06X-0x%06X\n",
    .verify = "Verify: read opcode 0x%02X, compared with the image\n",
    .verify_range = "  verify  0x%06X-0x%06X\n",
    .more_ranges = "  ... and further ranges\n",
    .unprotect = "Unprotect: status register 1 written 0x00 before each block (%u writes)\n",
    .leave_done = "Leave flash mode: 0x%02X (%s), then 0x%02X (flash done)\n",
    .leave = "Leave flash mode: 0x%02X (%s)\n",
    .restarts = "the EC restarts",
    .no_reset = "no EC reset",
    .go_ahead = "Plan: the run would go ahead.\n",
};

namespace {

// The texts are data, not literals: printed through this, which carries no
// format attribute.
void emit(Console& console, const char* text, ...) {
  va_list args;
  va_start(args, text);
  vprint(console, text, args);
  va_end(args);
}

const char* program_name(PlanProgram method) {
  switch (method) {
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case PlanProgram::pages:
      break;
    case PlanProgram::aai_word:
      return PLAN_TEXTS.aai_word;
    case PlanProgram::aai_byte:
      return PLAN_TEXTS.aai_byte;
  }
  return PLAN_TEXTS.page_program;
}

void print_ranges(Console& console, const char* format, const PlanRanges& ranges) {
  for (uint8_t i = 0; i < ranges.count; ++i) {
    emit(console, format, ranges.range[i].first, ranges.range[i].last);
  }
  if (ranges.more) emit(console, PLAN_TEXTS.more_ranges);
}

}  // namespace

void PlanRanges::add(uint32_t first, uint64_t length, uint32_t command_count) {
  if (length == 0) return;
  bytes += length;
  commands += command_count;
  // Inclusive end: first 0x1000 with length 0x1000 gives 0x1FFF. A zero length would end before
  // its start, hence the early return.
  const uint32_t last = static_cast<uint32_t>(first + length - 1);
  // Only the newest range is compared, so ranges added out of order stay separate. After
  // 0x0000-0x0FFF, adding 0x1000 bytes at 0x1000 makes it 0x0000-0x1FFF. Tested before the
  // capacity, so a full list can still grow its last range.
  if (count != 0 && range[count - 1].last + 1 == first) {
    range[count - 1].last = last;
    range[count - 1].commands += command_count;
    return;
  }
  if (count == kMax) {
    more = true;
    return;
  }
  range[count++] = {first, last, command_count};
}

void print_flash_plan(Console& console, const FlashPlan& plan) {
  const PlanTexts& t = PLAN_TEXTS;
  emit(console, t.header);
  emit(console, t.erase, plan.erase_opcode, static_cast<unsigned>(plan.erase_unit / 1024));
  if (plan.area_erase_opcode != 0 && plan.area_erase_opcode != plan.erase_opcode) {
    emit(console, t.area_erase, plan.area_erase_opcode);
  }
  // Ends the line begun by the erase text. The count is 64 bits wide but %u reads an unsigned,
  // hence the cast.
  emit(console, t.erase_count, static_cast<unsigned>(plan.erase.commands));
  print_ranges(console, t.erase_range, plan.erase);
  emit(console, t.program, program_name(plan.program_method), plan.program_opcode,
       static_cast<unsigned>(plan.program_unit));
  print_ranges(console, t.program_range, plan.program);
  emit(console, t.verify, plan.read_opcode);
  print_ranges(console, t.verify_range, plan.verify);
  if (plan.status_writes != 0)
    emit(console, t.unprotect, static_cast<unsigned>(plan.status_writes));
  const char* exit = plan.exit_resets ? t.restarts : t.no_reset;
  if (plan.done_command != 0) {
    emit(console, t.leave_done, plan.exit_command, exit, plan.done_command);
  } else {
    emit(console, t.leave, plan.exit_command, exit);
  }
}

void print_plan_go_ahead(Console& console) {
  emit(console, PLAN_TEXTS.go_ahead);
}

}  // namespace ec
