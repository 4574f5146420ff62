#pragma once
// The Windows tool's form of the 96 KB flash run: its texts, its channel
// policy and bounds, its way out of flash mode (run_form.cpp).
#include "ec/flash_update_form.h"

namespace trellictool {

extern const ec::UpdateForm RUN_FORM;

}  // namespace trellictool
