#include "platform/host/run_record/plan_time.h"

#include "sim/core/machine.h"

namespace platform::host {
namespace {

// Channel bytes the programs send around each command (write enable, the
// opcode, three address bytes, each with its follow-mode command) and for
// each busy poll that ends it (the status opcode and one status read).
constexpr uint64_t kCommandBytes = 12;
constexpr uint64_t kPollBytes = 4;
// An auto-address-increment cycle sends its opcode again (with its two
// follow-mode commands) instead of a whole command.
constexpr uint64_t kCycleBytes = 3;

uint32_t erase_time_us(const sim::ChipPreset& chip, uint8_t opcode) {
  for (const sim::EraseUnit& unit : chip.erase) {
    if (unit.opcode == 0) break;
    if (unit.opcode == opcode) return unit.time_us;
  }
  return 0;
}

}  // namespace

uint64_t plan_time_us(const sim::Machine& machine, const ec::FlashPlan& plan) {
  const sim::Config& config = machine.config();
  const sim::ChipPreset& chip = machine.chip();

  // The flash's own work: the poll loops wait it out.
  uint64_t flash_us = 0;
  const uint8_t area_opcode =
      plan.area_erase_opcode != 0 ? plan.area_erase_opcode : plan.erase_opcode;
  flash_us += (plan.erase.commands - plan.area_erase_commands) *
              uint64_t{erase_time_us(chip, plan.erase_opcode)};
  flash_us += plan.area_erase_commands * uint64_t{erase_time_us(chip, area_opcode)};
  const uint32_t program_us =
      plan.program_method == ec::PlanProgram::pages ? chip.page_program_us : chip.aai_cycle_us;
  flash_us += plan.program.commands * uint64_t{program_us};
  flash_us += plan.status_writes * uint64_t{chip.status_write_us};
  if (config.instant_flash) flash_us = 0;

  // The port accesses: a byte written is one write after a look at the
  // input buffer (and the output buffer, where the program's channel looks
  // there too), then the status reads until the EC took it (ibf_reads, and
  // the one that sees it taken); a byte read back waits for the output
  // buffer (obf_reads and the one that sees it full) and is read.
  const uint64_t write = 3 + uint64_t{config.ibf_reads} + (plan.obf_look_before_send ? 1 : 0);
  const uint64_t read = 2 + uint64_t{config.obf_reads};
  uint64_t accesses = 0;
  accesses += plan.erase.commands * ((kCommandBytes + kPollBytes) * write + read);
  const uint64_t per_program =
      plan.program_method == ec::PlanProgram::pages ? kCommandBytes : kCycleBytes;
  accesses += plan.program.commands * ((per_program + kPollBytes) * write + read);
  accesses += plan.program.bytes * 2 * write;  // each data byte with its follow-mode command
  accesses += plan.status_writes * ((kCommandBytes + kPollBytes) * write + read);
  accesses += (plan.blank_check.bytes + plan.verify.bytes) * (write + read);
  const uint64_t port_us = accesses * config.access_ns / 1000;

  return flash_us + port_us + plan.pauses_us;
}

}  // namespace platform::host
