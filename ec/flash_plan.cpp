#include "ec/flash_plan.h"

#include "ec/format.h"

namespace ec {
namespace {

const char* program_name(PlanProgram method) {
  switch (method) {
    case PlanProgram::pages:
      break;
    case PlanProgram::aai_word:
      return "auto-address-increment word program";
    case PlanProgram::aai_byte:
      return "auto-address-increment byte program";
  }
  return "page program";
}

void print_ranges(Console& console, const char* format, const PlanRanges& ranges) {
  for (uint8_t i = 0; i < ranges.count; ++i) {
    print(console, format, ranges.range[i].first, ranges.range[i].last);
  }
  if (ranges.more) print(console, "  ... and further ranges\n");
}

}  // namespace

void PlanRanges::add(uint32_t first, uint64_t length, uint32_t command_count) {
  if (length == 0) return;
  bytes += length;
  commands += command_count;
  const uint32_t last = static_cast<uint32_t>(first + length - 1);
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
  print(console, "Plan: nothing is erased, programmed or written.\n");
  print(console, "Erase opcode 0x%02X, %u KB a command", plan.erase_opcode,
        static_cast<unsigned>(plan.erase_unit / 1024));
  if (plan.area_erase_opcode != 0 && plan.area_erase_opcode != plan.erase_opcode) {
    print(console, " (areas: opcode 0x%02X, 4 KB a command)", plan.area_erase_opcode);
  }
  print(console, "; %u erase commands\n", static_cast<unsigned>(plan.erase.commands));
  print_ranges(console, "  erase   0x%06X-0x%06X\n", plan.erase);
  print(console, "Program: %s, opcode 0x%02X, %u bytes a command\n",
        program_name(plan.program_method), plan.program_opcode,
        static_cast<unsigned>(plan.program_unit));
  print_ranges(console, "  program 0x%06X-0x%06X\n", plan.program);
  print(console, "Verify: read opcode 0x%02X, compared with the image\n", plan.read_opcode);
  print_ranges(console, "  verify  0x%06X-0x%06X\n", plan.verify);
  if (plan.status_writes != 0) {
    print(console, "Unprotect: status register 1 written 0x00 before each block (%u writes)\n",
          static_cast<unsigned>(plan.status_writes));
  }
  if (plan.done_command != 0) {
    print(console, "Leave flash mode: 0x%02X (%s), then 0x%02X (flash done)\n", plan.exit_command,
          plan.exit_resets ? "the EC restarts" : "no EC reset", plan.done_command);
  } else {
    print(console, "Leave flash mode: 0x%02X (%s)\n", plan.exit_command,
          plan.exit_resets ? "the EC restarts" : "no EC reset");
  }
}

void print_plan_go_ahead(Console& console) {
  print(console, "Plan: the run would go ahead.\n");
}

}  // namespace ec
