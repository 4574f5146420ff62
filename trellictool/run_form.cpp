// The Windows tool's form of the flash run, as data.
#include "trellictool/run_form.h"

namespace trellictool {
namespace {

// Each status wait may read for this much Clock time; the first that runs
// out stops the channel, so a run never goes on past a wait that ran out.
constexpr uint64_t kStatusWaitUs = 1'000'000;
constexpr ec::ChannelPolicy kChannel{
    {/*max_reads=*/0, /*max_us=*/kStatusWaitUs},
    /*stop_after_timeout=*/true,
    /*obf_clear_before_send=*/true,
    ec::WaitShape::first_read_free,
};

// The acknowledgement of flash mode: up to one second, however many reads.
constexpr ec::AckBound kAckWait{/*max_attempts=*/0, /*max_us=*/1'000'000};

// A busy poll: generous for the slowest 4 KB sector erase of common parts.
constexpr uint64_t kBusyPollUs = 10'000'000;

// The stop line already said the EC does not answer, so a byte that did not
// go out is not told again.
constexpr ec::LeavePolicy kLeave{
    {{ec::FOLLOW_ENABLE, ec::FOLLOW_DISABLE, ec::EC_CMD_EXIT_FLASH}, 3, ec::FLASH_EXIT_PAUSE_US},
    {{ec::EC_CMD_EXIT_FLASH}, 1, 0},
    /*unsent_line=*/nullptr,
};

constexpr ec::NarrowRunTexts kTexts = {
    .erase_progress = "EC Erase External_Flash ............%d%%\r",
    .erase_done = "EC Erase External_Flash ............100%%\r\n",
    .program_progress = "EC Program ................%d%%\r",
    .program_done = "EC Program ................100%%\r\n",
    .verify_progress = "EC Verify .................%d%%\r",
    .verify_done = "EC Verify .................100%%\r\n",
    .difference = "OneData = %02x --- writeBuff=%02x \r\n",
    .verify_failed = "EC Verify Fail !!!!!!!!\r\n",
    .success = "Updata EC Flash Successful",
    .stop_reason = "%s\r\n",
    .line_break = "\n",
    .stop_state = "%s\r\n",
    .verify_state = "%s\r\n",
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
    .narrow_texts = &kTexts,
    .wide_texts = nullptr,
    .auxiliary_writes = true,
    .colours = true,
    .switch_port_variables = false,
    .follow_enable_after_program = true,
    .list_every_difference = true,
    .verify_pause_us = 500'000,
    .send_flash_failed = true,
    .channel = kChannel,
    .ack = kAckWait,
    .busy_poll_us = kBusyPollUs,
    .leave = kLeave,
    .state_texts = &kStateTexts,
};

}  // namespace trellictool
