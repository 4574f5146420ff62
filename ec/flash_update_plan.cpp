#include "ec/flash_update_plan.h"

#include "ec/flash_protocol.h"
#include "ec/spi_transaction.h"

namespace ec {

// The same constants the run itself walks (flash_update.cpp): 4 KB sector
// erases, then 256-byte page programs, then one read of the whole range,
// then the exit command and the done command.
FlashPlan flash_update_plan(const UpdateForm& form) {
  FlashPlan plan;
  plan.made = true;
  plan.erase_opcode = SPI_SE_4K;
  plan.erase_unit = FLASH_SECTOR_SIZE;
  plan.erase.add(0, FLASH_REGION_SIZE, FLASH_REGION_SIZE / FLASH_SECTOR_SIZE);
  plan.program_method = PlanProgram::pages;
  plan.program_opcode = SPI_PP;
  plan.program_unit = FLASH_PAGE_SIZE;
  plan.program.add(0, FLASH_REGION_SIZE, FLASH_REGION_SIZE / FLASH_PAGE_SIZE);
  plan.read_opcode = SPI_READ;
  plan.verify.add(0, FLASH_REGION_SIZE, 0);
  plan.exit_command = EC_CMD_EXIT_FLASH;
  plan.exit_resets = false;
  plan.done_command = EC_CMD_FLASH_DONE;
  // The auxiliary writes' two pauses (flash_update.cpp's prepare).
  if (form.auxiliary_writes) plan.pauses_us += AUX_FIRST_PAUSE_US + AUX_SECOND_PAUSE_US;
  plan.obf_look_before_send = form.channel.obf_clear_before_send;
  plan.pauses_us += FLASH_BEGIN_PAUSE_US + form.verify_pause_us + FLASH_EXIT_PAUSE_US;
  return plan;
}

}  // namespace ec
