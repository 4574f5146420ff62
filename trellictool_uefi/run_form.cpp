// The UEFI tool's form of the flash run, as data (constant tables only: the
// tool is freestanding).
#include "trellictool_uefi/run_form.h"

namespace trellictool_uefi {
namespace {

// Each status wait gives up after this many status reads; the channel goes
// on, and the run decides what a time-out means (it stops its channel too
// once flash mode is entered).
constexpr uint32_t kStatusWaitReads = 0x10000;
constexpr ec::ChannelPolicy kChannel{
    {/*max_reads=*/kStatusWaitReads, /*max_us=*/0},
    /*stop_after_timeout=*/false,
    /*obf_clear_before_send=*/true,
    ec::WaitShape::first_read_free,
};

// The acknowledgement of flash mode: 65,536 reads or one second, whichever
// runs out first.
constexpr ec::AckBound kAckWait{/*max_attempts=*/0x10000, /*max_us=*/1'000'000};

// A busy poll: generous for the slowest 4 KB sector erase of common parts.
constexpr uint64_t kBusyPollUs = 10'000'000;

// The stop line already said the EC does not answer, so a byte that did not
// go out is not told again.
constexpr ec::LeavePolicy kLeave{
    {{ec::FOLLOW_ENABLE, ec::FOLLOW_DISABLE, ec::EC_CMD_EXIT_FLASH}, 3, ec::FLASH_EXIT_PAUSE_US},
    {{ec::EC_CMD_EXIT_FLASH}, 1, 0},
    /*unsent_line=*/nullptr,
};

constexpr ec::WideRunTexts kTexts = {
    .erase_progress = u"\rEC Erase External Flash ................ %3d%%",
    .erase_done = u"\rEC Erase External Flash ................ 100%%\n",
    .program_progress = u"\rEC Program ................%d%%",
    .program_done = u"\rEC Program ............... 100%%\n",
    .verify_progress = u"\rEC Verify ................%d%%",
    // The tool's success line: a passed verify ends in the shutdown.
    .verify_done = u"\rEC Verify ............... 100%%\n",
    .difference = nullptr,  // the verify stops at the first difference
    .verify_failed = u"\nEC Verify Failed!\n",
    .success = nullptr,  // verify_done said it, the shutdown follows
    // A line feed keeps the column on this console: the carriage returns put
    // the stop line at the start of a row of its own.
    .stop_reason = u"\r%a\r\n",
    .line_break = u"\r\n",
    .stop_state = u"%a\r\n",
    // The failure line ends in a bare line feed: the carriage return starts
    // the state line at the start of its row.
    .verify_state = u"\r%a\r\n",
};

// What a stop left and what to do now.
constexpr ec::StopStateTexts kStateTexts = {
    .line = "State: %s; %s. Next: %s",
    .not_entered = "flash mode was not entered",
    .left = "flash mode was left",
    .maybe_entered = "the EC may still be in flash mode",
    .unchanged = "the flash is unchanged",
    .erased = "erased 0x%X-0x%X, nothing written",
    .written = "written 0x%X-0x%X",
    .erased_written = "erased 0x%X-0x%X, written 0x%X-0x%X",
    .verified = "the image is written and verified",
    .safe = "it is safe to power off; check the machine and run again.",
    .power_cycle = "the firmware is intact: power the machine off and on, then run again.",
    .image_placed = "the image is in place: power the machine off and on to restart the EC.",
    .run_again =
        "keep the machine powered and run the tool again now; do not power it off "
        "before a run passes.",
    .differs = "; not verified: the first differing byte is at 0x%X",
    .check_failed =
        "keep the machine powered and run the tool again now; a second failure at the same "
        "address means the flash part is faulty and needs an external programmer.",
    .earlier_mode = "the EC may still be in flash mode from an earlier run that did not finish",
    .earlier_flash =
        "this run erased and wrote nothing, but the flash may hold that run's unfinished writes",
    .earlier_left =
        "keep the machine powered and run the tool again now (this run sent the way out of flash "
        "mode); do not power it off before a run passes.",
    .earlier_held =
        "do not power it off (an unfinished erase would be lost); run qvx with the image once, "
        "which takes the EC out of flash mode, then run the tool again.",
};

}  // namespace

constinit const ec::UpdateForm RUN_FORM = {
    .narrow_texts = nullptr,
    .wide_texts = &kTexts,
    .auxiliary_writes = false,
    .colours = false,
    .switch_port_variables = true,
    .follow_enable_after_program = false,
    .list_every_difference = false,
    .verify_pause_us = 0,
    .send_flash_failed = false,
    .channel = kChannel,
    .ack = kAckWait,
    .busy_poll_us = kBusyPollUs,
    .leave = kLeave,
    .state_texts = &kStateTexts,
};

}  // namespace trellictool_uefi
