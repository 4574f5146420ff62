// The two forms of the flash run, as data.
#include "ec/flash_update_form.h"

namespace ec {
namespace {

constexpr const char* kWindowsTexts[] = {
    "EC Erase External_Flash ............%d%%\r",
    "EC Erase External_Flash ............100%%\r\n",
    "EC Program ................%d%%\r",
    "EC Program ................100%%\r\n",
    "EC Verify .................%d%%\r",
    "EC Verify .................100%%\r\n",
    "OneData = %02x --- writeBuff=%02x \r\n",
    "EC Verify Fail !!!!!!!!\r\n",
    "Updata EC Flash Successful",
    "%s\r\n",
    "\n",
    "%s\r\n",
};
static_assert(sizeof(kWindowsTexts) / sizeof(kWindowsTexts[0]) == static_cast<int>(RunText::count));

constexpr const char16_t* kUefiTexts[] = {
    u"\rEC Erase External Flash ................ %3d%%",
    u"\rEC Erase External Flash ................ 100%%\n",
    u"\rEC Program ................%d%%",
    u"\rEC Program ............... 100%%\n",
    u"\rEC Verify ................%d%%",
    u"\rEC Verify ............... 100%%\n",
    nullptr,
    u"\nEC Verify Failed!\n",
    nullptr,
    // A line feed keeps the column on this console: the carriage returns put
    // the stop line at the start of a row of its own.
    u"\r%a\r\n",
    u"\r\n",
    u"%a\r\n",
};
static_assert(sizeof(kUefiTexts) / sizeof(kUefiTexts[0]) == static_cast<int>(RunText::count));

// What a stop left and what to do now, the same words in both tools.
constexpr StopStateTexts kStateTexts = {
    "State: %s; %s. Next: %s",
    "flash mode was not entered",
    "flash mode was left",
    "the EC may still be in flash mode",
    "the flash is unchanged",
    "erased 0x%X-0x%X, nothing written",
    "written 0x%X-0x%X",
    "erased 0x%X-0x%X, written 0x%X-0x%X",
    "the image is written and verified",
    "it is safe to power off; check the machine and run again.",
    "the firmware is intact: power the machine off and on, then run again.",
    "the image is in place: power the machine off and on to restart the EC.",
    "keep the machine powered and run the tool again now; do not power it off before a run "
    "passes.",
};

}  // namespace

const UpdateForm WINDOWS_FORM = {
    /*wide_text=*/false,
    kWindowsTexts,
    nullptr,
    /*auxiliary_writes=*/true,
    /*colours=*/true,
    /*switch_port_variables=*/false,
    /*follow_enable_after_program=*/true,
    /*list_every_difference=*/true,
    /*verify_pause_us=*/500'000,
    /*send_flash_failed=*/true,
    WINDOWS_CHANNEL,
    WINDOWS_ACK_WAIT,
    &kStateTexts,
};

const UpdateForm UEFI_FORM = {
    /*wide_text=*/true,
    nullptr,
    kUefiTexts,
    /*auxiliary_writes=*/false,
    /*colours=*/false,
    /*switch_port_variables=*/true,
    /*follow_enable_after_program=*/false,
    /*list_every_difference=*/false,
    /*verify_pause_us=*/0,
    /*send_flash_failed=*/false,
    UEFI_CHANNEL,
    UEFI_ACK_WAIT,
    &kStateTexts,
};

}  // namespace ec
