#include "qvx/flash/run_plan.h"

#include "qvx/chips/flash_chips.h"
#include "qvx/flash/block_plan.h"

namespace qvx {
namespace {

constexpr uint32_t kSectorSize = 0x1000;

// Freestanding: no allocation, and too large for the stack.
BlockSpan g_spans[256];

uint32_t pieces(uint64_t bytes, uint32_t unit) {
  return static_cast<uint32_t>((bytes + unit - 1) / unit);
}

}  // namespace

ec::FlashPlan flash_run_plan(const QvxEnv& env, const RunOptions& options, const FlashJob& job,
                             uint8_t exit_command) {
  const FlashChip& chip = flash_chip(env.spi_device_id[0]);
  ec::FlashPlan plan;
  plan.made = true;
  plan.erase_opcode = chip.general_erase_opcode;
  plan.erase_unit = chip.general_erase_step;
  switch (program_method(env.spi_device_id, env.sst_aai_byte)) {
    case ProgramMethod::aai_byte:
      plan.program_method = ec::PlanProgram::aai_byte;
      plan.program_opcode = SPI_AAI_BYTE;
      plan.program_unit = 1;
      break;
    case ProgramMethod::aai_word:
      plan.program_method = ec::PlanProgram::aai_word;
      plan.program_opcode = SPI_AAI_WORD;
      plan.program_unit = 2;
      break;
    case ProgramMethod::pages32:
      plan.program_opcode = SPI_PP;
      plan.program_unit = 32;
      break;
    case ProgramMethod::pages:
      plan.program_opcode = SPI_PP;
      plan.program_unit = 256;
      break;
  }
  plan.read_opcode = SPI_FAST_READ;
  plan.exit_command = exit_command;
  plan.exit_resets = exit_command == EC_CMD_EXIT_FLASH_RESET;
  plan.obf_look_before_send = qvx_channel(env.wait_budget_us).obf_clear_before_send;

  BlockSpan* spans = g_spans;
  const uint32_t blocks =
      plan_blocks(options, job, env.chip_id, env.spi_device_id, env.sst_aai_byte, spans);
  for (uint32_t b = 0; b < blocks; ++b) {
    const BlockSpan& span = spans[b];
    const uint32_t start = static_cast<uint32_t>(span.start & 0xFFFFFF);
    if (span.kind == PathKind::general) {
      plan.erase.add(start, span.erased, pieces(span.erased, chip.general_erase_step));
    } else {
      plan.area_erase_opcode = chip.area_erase_opcode;
      plan.area_erase_commands += pieces(span.erased, kSectorSize);
      plan.erase.add(start, span.erased, pieces(span.erased, kSectorSize));
    }
    plan.program.add(start, span.programmed, pieces(span.programmed, plan.program_unit));
    plan.blank_check.add(start, span.checked, 0);
    plan.verify.add(start, span.verified, 0);
    ++plan.status_writes;  // each block is unprotected first
  }
  return plan;
}

}  // namespace qvx
