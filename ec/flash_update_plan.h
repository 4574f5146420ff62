#pragma once
// The plan of the fixed 96 KB flash run (ec/flash_update.h) of `form`: what
// flash_update would erase, program and verify, how it leaves flash mode,
// and the fixed pauses it makes.
#include "ec/flash_plan.h"
#include "ec/flash_update_form.h"

namespace ec {

FlashPlan flash_update_plan(const UpdateForm& form);

}  // namespace ec
