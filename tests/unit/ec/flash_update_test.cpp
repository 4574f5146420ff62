// Whole flash runs of both forms against the simulated notebook: the flash
// ends equal to the image, the lines come out exactly, the wire is clean,
// and every fault ends in bounded time with its message and no success.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ec/flash_protocol.h"
#include "ec/flash_update.h"
#include "support/expected_texts.h"
#include "support/recording_console.h"
#include "support/sim_harness.h"
#include "support/test_image.h"
#include "trellictool/flash_update.h"
#include "trellictool_uefi/run_form.h"
#include "unit/ec/run_forms.h"

namespace {

using tests::RecordingConsole;
using tests::SimHarness;
using Bytes = std::vector<uint8_t>;

using tests::Form;
using tests::kRegion;
using tests::pattern;
using tests::texts::printed;
using tests::texts::raw;
static_assert(kRegion == ec::FLASH_REGION_SIZE);

// Forwards to the simulator and keeps every byte written to the flash-position
// command port, so tests can look at the tail of the run.
class TapPorts final : public ec::Ports {
 public:
  explicit TapPorts(ec::Ports& inner) : inner_(inner) {}
  uint8_t read(uint16_t port) override { return inner_.read(port); }
  void write(uint16_t port, uint8_t value) override {
    if (port == 0x206) commands.push_back(value);
    inner_.write(port, value);
  }
  Bytes commands;

 private:
  ec::Ports& inner_;
};

// The 24 progress figures of a phase: 100 * start / 98,304, truncated.
const std::vector<int> kPercents = {0,  4,  8,  12, 16, 20, 25, 29, 33, 37, 41, 45,
                                    50, 54, 58, 62, 66, 70, 75, 79, 83, 87, 91, 95};

const char* program_of(Form form) {
  return form == Form::windows ? "trellictool" : "trellictool_uefi";
}

// The run line SLOT of FORM's program, as printed (a progress line with P).
std::string run_line(Form form, const std::string& slot) {
  return printed(std::string(program_of(form)) + ".run." + slot);
}

std::string progress_line(Form form, const std::string& phase, int percent) {
  return printed(std::string(program_of(form)) + ".run." + phase + "_progress", percent);
}

std::string phases(Form form) {
  std::string out;
  for (const char* phase : {"erase", "program", "verify"}) {
    for (int p : kPercents) out += progress_line(form, phase, p);
    out += run_line(form, std::string(phase) + "_done");
  }
  return out;
}

std::string windows_success_text() {
  return phases(Form::windows) + printed("trellictool.run.success");
}

std::string uefi_success_text() {
  return phases(Form::uefi);  // its verify_done is its success line
}

// Neither the form's success line nor its verify's 100% line.
void expect_no_pass_line(const std::string& out, Form form) {
  EXPECT_EQ(out.find(run_line(form, "verify_done")), std::string::npos) << out;
  if (form == Form::windows) {
    EXPECT_EQ(out.find(printed("trellictool.run.success")), std::string::npos) << out;
  }
}

// The text before a slot's first conversion: the head every one of its
// lines starts with.
std::string head(const std::string& key) {
  const std::string& text = raw(key);
  return text.substr(0, text.find('%'));
}

Bytes expected_flash(const Bytes& image) {
  Bytes out(kRegion, 0xFF);
  for (size_t i = 0; i < image.size() && i < kRegion; ++i) out[i] = image[i];
  return out;
}

Bytes flash_region(SimHarness& sim) {
  return Bytes(sim.flash(), sim.flash() + kRegion);
}

void expect_channel_restored(SimHarness& sim) {
  EXPECT_EQ(sim.machine().ec_data_port(), 0x62);
  EXPECT_EQ(sim.machine().ec_command_port(), 0x66);
  EXPECT_FALSE(sim.machine().flash_mode());
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// The listed spellings inside a whole run: write enable, the erase of sector
// 0x1000 and its first status read; the program of the last page with its
// address bytes 0x01 0x7F 0x00; the verify's read from address 0.
void expect_listed_sequences(const Bytes& commands) {
  EXPECT_TRUE(contains(commands, {0x01, 0x02, 0x06, 0x01, 0x02, 0x20, 0x03, 0x00, 0x03, 0x10, 0x03,
                                  0x00, 0x01, 0x02, 0x05, 0x04}));
  EXPECT_TRUE(
      contains(commands, {0x01, 0x02, 0x06, 0x01, 0x02, 0x02, 0x03, 0x01, 0x03, 0x7F, 0x03, 0x00}));
  EXPECT_TRUE(contains(commands, {0x01, 0x02, 0x03, 0x03, 0x00, 0x03, 0x00, 0x03, 0x00, 0x04}));
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

sim::Options with_faults(const sim::Faults& faults, const std::string& preset = "",
                         uint32_t access_ns = 1000) {
  sim::Options options;
  options.preset = preset;
  options.faults = faults;
  // A slower modelled port access lets the time bounds run out in fewer
  // simulated accesses; the protocol is the same.
  options.config.access_ns = access_ns;
  return options;
}

// ---------------------------------------------------------------- success

struct WholeRunCase {
  const char* preset;
  size_t image_size;
};

class WholeRun : public ::testing::TestWithParam<WholeRunCase> {
 protected:
  // The case's part on a slow bus: these runs are about what they leave
  // and print (the wire tests keep the default bus).
  static sim::Options machine() {
    sim::Options options;
    options.preset = GetParam().preset;
    return tests::on_slow_bus(options);
  }
};

TEST_P(WholeRun, WindowsFormFlashesTheImage) {
  SimHarness sim(machine());
  RecordingConsole console;
  const Bytes image = pattern(GetParam().image_size);
  std::vector<uint32_t> flash_image(8u << 20, 0xFF);
  for (size_t i = 0; i < image.size(); ++i) flash_image[i] = image[i];
  TapPorts tap(sim.ports());
  uint8_t verify_ok = 1;

  const auto outcome = trellictool::flash_update(tap, sim.clock(), console, ec::PortContext{},
                                                 flash_image.data(), flash_image.size(), verify_ok);

  EXPECT_EQ(outcome, ec::UpdateOutcome::passed);
  EXPECT_EQ(verify_ok, 1);
  EXPECT_EQ(flash_region(sim), expected_flash(image));
  EXPECT_EQ(console.output(), windows_success_text());
  EXPECT_EQ(console.output_in(ec::ATTR_LIGHT_GREEN), windows_success_text());
  sim.expect_no_violations();
  expect_channel_restored(sim);
  EXPECT_EQ(sim.machine().pic_mask() & 0x02, 0x02);
  EXPECT_EQ(sim.machine().port_302_writes(), 2u);
  EXPECT_EQ(sim.machine().port_303_writes(), 2u);
  ASSERT_GE(tap.commands.size(), 4u);
  EXPECT_EQ(Bytes(tap.commands.end() - 4, tap.commands.end()), (Bytes{0x01, 0x05, 0xFC, 0xA0}));
  expect_listed_sequences(tap.commands);
}

TEST_P(WholeRun, UefiFormFlashesTheImage) {
  SimHarness sim(machine());
  RecordingConsole console;
  // Exactly the file's size on the heap: a read past its end is caught.
  const Bytes image = pattern(GetParam().image_size, 7);
  TapPorts tap(sim.ports());
  ec::ChannelPorts variables;

  const auto outcome = ec::flash_update(tap, sim.clock(), console, variables, image.data(),
                                        image.size(), trellictool_uefi::RUN_FORM);

  EXPECT_EQ(outcome, ec::UpdateOutcome::passed);
  EXPECT_EQ(flash_region(sim), expected_flash(image));
  EXPECT_EQ(console.output(), uefi_success_text());
  EXPECT_FALSE(console.has_attribute_change());
  sim.expect_no_violations();
  expect_channel_restored(sim);
  EXPECT_EQ(variables.data, 0x62u);
  EXPECT_EQ(variables.command, 0x66u);
  EXPECT_EQ(variables.status, 0x66u);
  EXPECT_EQ(sim.machine().pic_mask() & 0x02, 0x02);
  EXPECT_EQ(sim.machine().port_302_writes(), 0u);
  ASSERT_GE(tap.commands.size(), 4u);
  EXPECT_EQ(Bytes(tap.commands.end() - 4, tap.commands.end()), (Bytes{0x01, 0x05, 0xFC, 0xA0}));
  expect_listed_sequences(tap.commands);
}

INSTANTIATE_TEST_SUITE_P(Presets, WholeRun,
                         ::testing::Values(WholeRunCase{"ef-dual-status", kRegion},
                                           WholeRunCase{"c8-plain", 4096},
                                           WholeRunCase{"ef-dual-status", kRegion + 5000}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.preset) + "_" +
                                              std::to_string(info.param.image_size);
                           for (char& c : name) {
                             if (c == '-') c = '_';  // test names take no dashes
                           }
                           return name;
                         });

// Pages whose bytes are all 0xFF are programmed like any other: the EC sees
// 384 page programs whatever the image holds.
TEST(FlashUpdate, ErasedImageStillProgramsEveryPage) {
  SimHarness sim("c8-plain");
  RecordingConsole console;
  TapPorts tap(sim.ports());
  ec::ChannelPorts variables;
  const Bytes image(kRegion, 0xFF);
  ASSERT_EQ(ec::flash_update(tap, sim.clock(), console, variables, image.data(), image.size(),
                             trellictool_uefi::RUN_FORM),
            ec::UpdateOutcome::passed);
  size_t programs = 0;
  for (size_t i = 0; i + 2 < tap.commands.size(); ++i) {
    if (tap.commands[i] == 0x01 && tap.commands[i + 1] == 0x02 && tap.commands[i + 2] == 0x02)
      ++programs;
  }
  EXPECT_EQ(programs, 384u);
}

// ---------------------------------------------------------------- verify failures

sim::Faults one_byte_will_not_program(uint32_t address) {
  sim::Faults faults;
  faults.stuck[0] = sim::StuckBits{address, 0x01, true};
  faults.stuck_count = 1;
  return faults;
}

TEST(FlashUpdate, WindowsListsTheDifferenceAndReportsTheFailureInRed) {
  SimHarness sim(with_faults(one_byte_will_not_program(0x5123)));
  RecordingConsole console;
  Bytes image = pattern(kRegion);
  image[0x5123] = 0xA4;  // bit 0 must be programmed to 0 and will not be
  std::vector<uint32_t> flash_image(image.begin(), image.end());
  TapPorts tap(sim.ports());
  uint8_t verify_ok = 1;

  const auto outcome = trellictool::flash_update(tap, sim.clock(), console, ec::PortContext{},
                                                 flash_image.data(), flash_image.size(), verify_ok);

  EXPECT_EQ(outcome, ec::UpdateOutcome::verify_failed);
  EXPECT_EQ(verify_ok, 0);
  const std::string out = console.output();
  EXPECT_EQ(count(out, head("trellictool.run.difference")), 1u);
  EXPECT_NE(out.find(printed("trellictool.run.difference", 0xa5, 0xa4)), std::string::npos) << out;
  EXPECT_EQ(count(out, head("trellictool.run.verify_progress")), 24u)
      << "progress goes on, no 100% line";
  // The failure line and the state line after it (FailedVerify below) in red.
  EXPECT_TRUE(console.output_in(ec::ATTR_LIGHT_RED)
                  .starts_with(printed("trellictool.run.verify_failed") + "State: "))
      << console.output_in(ec::ATTR_LIGHT_RED);
  expect_no_pass_line(out, Form::windows);
  // The verify's last read, then the failure and the exit; nothing after.
  ASSERT_GE(tap.commands.size(), 5u);
  EXPECT_EQ(Bytes(tap.commands.end() - 5, tap.commands.end()),
            (Bytes{0x04, 0x92, 0x01, 0x05, 0xFC}));
  sim.expect_no_violations();
  expect_channel_restored(sim);
}

TEST(FlashUpdate, UefiStopsAtTheFirstDifference) {
  SimHarness sim(with_faults(one_byte_will_not_program(0)));
  RecordingConsole console;
  Bytes image = pattern(kRegion);
  image[0] = 0x10;
  TapPorts tap(sim.ports());
  ec::ChannelPorts variables;

  const auto outcome = ec::flash_update(tap, sim.clock(), console, variables, image.data(),
                                        image.size(), trellictool_uefi::RUN_FORM);

  EXPECT_EQ(outcome, ec::UpdateOutcome::verify_failed);
  const std::string out = console.output();
  EXPECT_EQ(count(out, head("trellictool_uefi.run.verify_progress")), 0u)
      << "no verify progress line at all";
  // The failure line, then only the state line (FailedVerify below).
  const size_t failed = out.find(printed("trellictool_uefi.run.verify_failed"));
  ASSERT_NE(failed, std::string::npos) << out;
  EXPECT_EQ(out.find('\n', out.find("State: ", failed)), out.size() - 1) << out;
  ASSERT_GE(tap.commands.size(), 4u);
  EXPECT_EQ(Bytes(tap.commands.end() - 4, tap.commands.end()), (Bytes{0x04, 0x01, 0x05, 0xFC}));
  sim.expect_no_violations();
  expect_channel_restored(sim);
}

// ---------------------------------------------------------------- bounds that run out

struct Stopped {
  ec::UpdateOutcome outcome;
  std::string output;
  std::string red;
  Bytes commands;
  uint64_t elapsed_us;
};

// A run of `form` with the command port tapped; the UEFI form's channel
// variables end back at 0x62.
Stopped run_tapped(SimHarness& sim, Form form, const Bytes& image) {
  TapPorts tap(sim.ports());
  const tests::FormRun r = tests::run_form(sim, tap, sim.clock(), form, image);
  if (form == Form::uefi) {
    EXPECT_EQ(r.channel.data, 0x62u);
  }
  return {r.outcome, r.output, r.red, tap.commands, r.elapsed_us};
}

struct FaultCase {
  const char* name;
  Form form;
  sim::Faults faults;
  std::string message;   // the one line that says what did not answer
  bool flash_untouched;  // the run stopped before any erase
  Bytes tail;            // last command-port bytes at 0x206
};

sim::Faults silent() {
  sim::Faults f;
  f.ec_silent = true;
  return f;
}
sim::Faults no_ack() {
  sim::Faults f;
  f.ack = sim::AckFault::kMissing;
  return f;
}
sim::Faults wrong_ack() {
  sim::Faults f;
  f.ack = sim::AckFault::kWrong;
  return f;
}
sim::Faults stuck_busy() {
  sim::Faults f;
  f.stuck_busy = true;
  return f;
}
sim::Faults stale_byte(uint8_t value = 0x5A) {
  sim::Faults f;
  f.stale_byte = true;
  f.stale_value = value;
  return f;
}

// The stop lines of the table below, from the fixture: a status wait on the
// command port that ran out while entering flash mode, the missing
// acknowledgement, and a flash busy through its 10 s poll in the first erase.
std::string entry_wait(const char* what, const char* bit) {
  return printed("run.stop.status_wait", what, bit, 0x206, raw("run.phase.entering").c_str());
}
std::string no_ack_line() {
  return printed("run.stop.no_ack", 0x202);
}
std::string busy_in_first_erase() {
  return printed("run.stop.busy", 0x202, 10u, printed("run.phase.erasing", 0).c_str());
}

class BoundRunsOut : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BoundRunsOut, EndsWithItsMessageAndNoSuccess) {
  const FaultCase& t = GetParam();
  SimHarness sim(with_faults(t.faults, "ef-dual-status", 20'000));
  const Bytes before = flash_region(sim);
  const Bytes image = pattern(kRegion);

  const Stopped r = run_tapped(sim, t.form, image);

  EXPECT_EQ(r.outcome, ec::UpdateOutcome::timed_out);
  EXPECT_NE(r.output.find(t.message), std::string::npos) << r.output;
  EXPECT_EQ(count(r.output, t.message), 1u);
  if (t.form == Form::windows) {
    EXPECT_NE(r.red.find(t.message), std::string::npos);
  }
  expect_no_pass_line(r.output, t.form);
  EXPECT_LT(r.elapsed_us, 60'000'000u) << "bounded in modelled time";
  if (t.flash_untouched) {
    EXPECT_EQ(flash_region(sim), before);
  }
  ASSERT_GE(r.commands.size(), t.tail.size());
  EXPECT_EQ(Bytes(r.commands.end() - t.tail.size(), r.commands.end()), t.tail);
  EXPECT_EQ(sim.machine().ec_data_port(), 0x62);
  EXPECT_EQ(sim.machine().ec_command_port(), 0x66);
  if (!t.faults.ec_silent) {
    EXPECT_FALSE(sim.machine().flash_mode());
  }
  // Only the violations the fault itself causes: a flash that is busy from
  // power-on sees the first erase's commands while busy.
  for (const sim::Violation& v : sim.recorder().violations()) {
    if (t.faults.stuck_busy && v.kind == sim::ViolationKind::kSpiWhileBusy) continue;
    ADD_FAILURE() << sim.recorder().violations_text();
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BoundRunsOut,
    ::testing::Values(
        FaultCase{
            "windows_silent_ec", Form::windows, silent(), entry_wait("clear", "IBF"), true, {0xDC}},
        FaultCase{"uefi_silent_ec", Form::uefi, silent(), no_ack_line(), true, {0xDC}},
        FaultCase{"windows_no_ack",
                  Form::windows,
                  no_ack(),
                  entry_wait("set", "OBF"),
                  true,
                  {0xDC, 0xFC}},
        FaultCase{"windows_wrong_ack",
                  Form::windows,
                  wrong_ack(),
                  " while " + raw("run.phase.entering"),
                  true,
                  {0xDC, 0xFC}},
        FaultCase{"uefi_no_ack", Form::uefi, no_ack(), no_ack_line(), true, {0xDC, 0xFC}},
        FaultCase{"uefi_wrong_ack", Form::uefi, wrong_ack(), no_ack_line(), true, {0xDC, 0xFC}},
        FaultCase{"windows_stuck_busy",
                  Form::windows,
                  stuck_busy(),
                  busy_in_first_erase(),
                  false,
                  {0x01, 0x05, 0xFC}},
        FaultCase{"uefi_stuck_busy",
                  Form::uefi,
                  stuck_busy(),
                  busy_in_first_erase(),
                  false,
                  {0x01, 0x05, 0xFC}},
        FaultCase{"windows_stale_byte",
                  Form::windows,
                  stale_byte(),
                  entry_wait("clear", "OBF"),
                  true,
                  {}},
        // 0xDC cannot go out past the waiting byte; that byte, even a 0x33,
        // is never taken for the acknowledgement.
        FaultCase{"windows_stale_ack",
                  Form::windows,
                  stale_byte(0x33),
                  entry_wait("clear", "OBF"),
                  true,
                  {}},
        FaultCase{
            "uefi_stale_byte", Form::uefi, stale_byte(), entry_wait("clear", "OBF"), true, {}},
        FaultCase{
            "uefi_stale_ack", Form::uefi, stale_byte(0x33), entry_wait("clear", "OBF"), true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A slot of PROGRAM's state group.
std::string state_piece(const char* program, const char* slot) {
  return raw(std::string(program) + ".state." + slot);
}

// PROGRAM's state line from its three parts: the flash-mode and next-step
// slots and the flash part as printed.
std::string state_of(const char* program, const char* mode, const std::string& flash,
                     const char* next) {
  return printed((std::string(program) + ".state.line").c_str(), state_piece(program, mode).c_str(),
                 flash.c_str(), state_piece(program, next).c_str());
}

std::string state_of(const char* program, const char* mode, const char* flash, const char* next) {
  return state_of(program, mode, state_piece(program, flash), next);
}

// The start of TEXT up to MARKER, a value put in where the line's own value
// is not known in advance.
std::string up_to(const std::string& text, const std::string& marker) {
  return text.substr(0, text.find(marker));
}

TEST(FlashUpdate, StopLineAndStateLineAreRedLinesOfTheirOwn) {
  SimHarness sim(with_faults(silent(), "ef-dual-status", 20'000));
  const Stopped r = run_tapped(sim, Form::windows, pattern(kRegion));
  EXPECT_EQ(
      r.output,
      printed("trellictool.run.stop_reason", printed("run.stop.status_wait", "clear", "IBF", 0x206,
                                                     raw("run.phase.entering").c_str())
                                                 .c_str()) +
          printed("trellictool.run.stop_state",
                  state_of("trellictool", "maybe_entered", "unchanged", "power_cycle").c_str()));
  EXPECT_EQ(r.red, r.output);

  SimHarness uefi(with_faults(no_ack(), "ef-dual-status"));
  const Stopped u = run_tapped(uefi, Form::uefi, pattern(kRegion));
  // The UEFI form's %a is the C library's %s.
  EXPECT_EQ(u.output,
            "\r" + printed("run.stop.no_ack", 0x202) + "\r\n" +
                state_of("trellictool_uefi", "earlier_mode", "earlier_flash", "earlier_left") +
                "\r\n");
}

// ---------------------------------------------------------------- what a stop left

// The state line and the run's own account of a stop follow what went out:
// how far flash-mode entry got, whether the leave after the stop went out,
// and which erase and program commands were sent.
struct StateCase {
  const char* name;
  Form form;
  sim::Faults faults;
  // The machine dies after this share (per mille) of a whole run's
  // accesses; 0: the fault alone stops the run.
  int die_per_mille;
  const char* phase;
  std::string state;  // the state line, or its start when `exact` is false
  bool exact;
};

const std::string kStateHead = head("trellictool.state.line");

std::string state_line(const std::string& output) {
  const size_t at = output.find(kStateHead);
  if (at == std::string::npos) return "";
  return output.substr(at, output.find("\r\n", at) - at);
}

class StopLeaves : public ::testing::TestWithParam<StateCase> {};

TEST_P(StopLeaves, WhatItSaysAndRecords) {
  const StateCase& t = GetParam();
  sim::Faults faults = t.faults;
  if (t.die_per_mille != 0) {
    SimHarness whole(with_faults({}, "ef-dual-status"));
    run_tapped(whole, t.form, pattern(kRegion));
    faults.die_after = whole.machine().access_count() * t.die_per_mille / 1000;
  }
  SimHarness sim(with_faults(faults, "ef-dual-status", t.die_per_mille ? 1000 : 20'000));
  TapPorts tap(sim.ports());
  const tests::FormRun r = tests::run_form(sim, tap, sim.clock(), t.form, pattern(kRegion));

  EXPECT_EQ(r.outcome, ec::UpdateOutcome::timed_out);
  const std::string line = state_line(r.output);
  if (t.exact) {
    EXPECT_EQ(line, t.state) << r.output;
  } else {
    EXPECT_EQ(line.rfind(t.state, 0), 0u) << line;
  }
  // Exactly one state line, right after the one stop line.
  EXPECT_EQ(count(r.output, kStateHead), 1u);
  EXPECT_NE(r.output.find(std::string(r.result.reason) + "\r\n" + kStateHead), std::string::npos)
      << r.output;

  const ec::RunResult& result = r.result;
  EXPECT_EQ(result.outcome, ec::RunOutcome::stopped);
  ASSERT_NE(result.phase, nullptr);
  EXPECT_STREQ(result.phase, t.phase);
  // A stop in the middle of a phase names the sector, page or address it was at,
  // and the written range ends at the page it stopped on.
  if (std::string(t.phase) == "programming") {
    EXPECT_TRUE(result.has_address);
    EXPECT_TRUE(result.state.written);
    EXPECT_GE(result.state.write_last + 1, result.address);
    EXPECT_LE(result.state.write_last, result.address + 0xFF);
  }
  // The flash changed only where the state says: outside the erased range
  // it is as at power-on, inside it erased except where it was written, and
  // every page before the one the run stopped on holds the image.
  SimHarness fresh(with_faults({}, "ef-dual-status"));
  const Bytes region = flash_region(sim);
  const Bytes image = pattern(kRegion);
  const ec::StopState& st = result.state;
  for (uint32_t a = 0; a < kRegion; ++a) {
    const bool erased = st.erased && a >= st.erase_first && a <= st.erase_last;
    const bool written = st.written && a >= st.write_first && a <= st.write_last;
    const bool whole_page = written && a + 0x100 <= (st.write_last & ~0xFFu);
    if (!erased) {
      ASSERT_EQ(region[a], fresh.flash()[a]) << "changed outside the erased range at " << a;
    } else if (whole_page) {
      ASSERT_EQ(region[a], image[a]) << "a page the run wrote at " << a;
    } else if (!written) {
      ASSERT_EQ(region[a], 0xFF) << "written outside the written range at " << a;
    }
  }
}

sim::Faults no_faults() {
  return {};
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopLeaves,
    ::testing::Values(
        // 0xDC was written, nothing took it, nor the exit after it.
        StateCase{"windows_silent_ec", Form::windows, silent(), 0, "entering",
                  state_of("trellictool", "maybe_entered", "unchanged", "power_cycle"), true},
        // No acknowledgement, or another byte: an EC not in its normal mode,
        // as an earlier run cut short in flash mode leaves it (its open page
        // program ends at this run's way out). 0xFC went out.
        StateCase{"uefi_no_ack", Form::uefi, no_ack(), 0, "entering",
                  state_of("trellictool_uefi", "earlier_mode", "earlier_flash", "earlier_left"),
                  true},
        StateCase{"windows_no_ack", Form::windows, no_ack(), 0, "entering",
                  state_of("trellictool", "earlier_mode", "earlier_flash", "earlier_left"), true},
        StateCase{"windows_wrong_ack", Form::windows, wrong_ack(), 0, "entering",
                  state_of("trellictool", "earlier_mode", "earlier_flash", "earlier_left"), true},
        StateCase{"uefi_wrong_ack", Form::uefi, wrong_ack(), 0, "entering",
                  state_of("trellictool_uefi", "earlier_mode", "earlier_flash", "earlier_left"),
                  true},
        // 0xDC never went out past the waiting byte: an earlier run's answer
        // may be waiting, the EC still in flash mode; nothing was sent.
        StateCase{"windows_stale_byte", Form::windows, stale_byte(), 0, "entering",
                  state_of("trellictool", "earlier_mode", "earlier_flash", "earlier_held"), true},
        StateCase{"uefi_stale_ack", Form::uefi, stale_byte(0x33), 0, "entering",
                  state_of("trellictool_uefi", "earlier_mode", "earlier_flash", "earlier_held"),
                  true},
        // The first erase went out and never finished; the leave went out.
        StateCase{"uefi_stuck_busy", Form::uefi, stuck_busy(), 0, "erasing",
                  state_of("trellictool_uefi", "left",
                           printed("trellictool_uefi.state.erased", 0, 0xFFF), "run_again"),
                  true},
        // The machine dies part-way: nothing more goes out, not even the leave
        // (0xEEEEE: where the line's own last address stands).
        StateCase{"windows_dies_erasing", Form::windows, no_faults(), 20, "erasing",
                  up_to(state_of("trellictool", "maybe_entered",
                                 printed("trellictool.state.erased", 0, 0xEEEEE), "run_again"),
                        "EEEEE"),
                  false},
        StateCase{
            "uefi_dies_programming", Form::uefi, no_faults(), 500, "programming",
            up_to(state_of("trellictool_uefi", "maybe_entered",
                           printed("trellictool_uefi.state.erased_written", 0, 0x17FFF, 0, 0xEEEEE),
                           "run_again"),
                  "EEEEE"),
            false},
        StateCase{
            "windows_dies_verifying", Form::windows, no_faults(), 950, "verifying",
            up_to(state_of("trellictool", "maybe_entered",
                           printed("trellictool.state.erased_written", 0, 0x17FFF, 0, 0x17FFF),
                           "run_again"),
                  state_piece("trellictool", "run_again")),
            false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- what a failed verify left

// A failed verify is told like a stop: after the failure line the state
// line says flash mode was left, what was erased and written, that it is
// not verified and where the first difference is, and the next step for a
// flash that did not keep what was written; the run's account carries the
// failure line, that address and the state.
struct VerifyCase {
  const char* name;
  Form form;
  std::vector<uint32_t> stuck;  // addresses whose bit 0 will not program to 0
};

class FailedVerify : public ::testing::TestWithParam<VerifyCase> {};

std::string without_line_ends(const std::string& line) {
  const size_t first = line.find_first_not_of("\r\n");
  const size_t last = line.find_last_not_of("\r\n");
  return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

TEST_P(FailedVerify, TellsWhereItStandsAndRecordsIt) {
  const VerifyCase& t = GetParam();
  sim::Faults faults;
  Bytes image = pattern(kRegion);
  for (uint32_t a : t.stuck) {
    faults.stuck[faults.stuck_count++] = sim::StuckBits{a, 0x01, true};
    image[a] &= 0xFE;  // bit 0 must be programmed to 0
  }
  SimHarness sim(with_faults(faults, "ef-dual-status"));
  TapPorts tap(sim.ports());
  const tests::FormRun r = tests::run_form(sim, tap, sim.clock(), t.form, image);
  const char* program = program_of(t.form);
  const uint32_t first = *std::min_element(t.stuck.begin(), t.stuck.end());

  EXPECT_EQ(r.outcome, ec::UpdateOutcome::verify_failed);
  const std::string state = state_of(
      program, "left",
      printed((std::string(program) + ".state.erased_written").c_str(), 0, 0x17FFF, 0, 0x17FFF) +
          printed((std::string(program) + ".state.differs").c_str(), first),
      "check_failed");
  const std::string tail =
      run_line(t.form, "verify_failed") +
      printed((std::string(program) + ".run.verify_state").c_str(), state.c_str());
  EXPECT_TRUE(r.output.ends_with(tail)) << r.output;
  EXPECT_EQ(count(r.output, "State: "), 1u);
  if (t.form == Form::windows) {
    EXPECT_TRUE(r.red.ends_with(tail)) << r.red;
  }
  expect_no_pass_line(r.output, t.form);

  const ec::RunResult& result = r.result;
  EXPECT_EQ(result.outcome, ec::RunOutcome::verify_failed);
  EXPECT_EQ(std::string(result.reason), without_line_ends(run_line(t.form, "verify_failed")));
  EXPECT_EQ(result.phase, nullptr) << "the run had ended";
  EXPECT_TRUE(result.has_address);
  EXPECT_EQ(result.address, first);
  const ec::StopState& st = result.state;
  EXPECT_TRUE(st.left);
  EXPECT_FALSE(st.verified);
  EXPECT_TRUE(st.differs);
  EXPECT_EQ(st.first_difference, first);
  EXPECT_TRUE(st.erased && st.erase_first == 0 && st.erase_last == 0x17FFF);
  EXPECT_TRUE(st.written && st.write_first == 0 && st.write_last == 0x17FFF);
  // The state line changes no byte on the wire: the failed verify's exit.
  const Bytes exit =
      t.form == Form::windows ? Bytes{0x04, 0x92, 0x01, 0x05, 0xFC} : Bytes{0x04, 0x01, 0x05, 0xFC};
  ASSERT_GE(tap.commands.size(), exit.size());
  EXPECT_EQ(Bytes(tap.commands.end() - static_cast<long>(exit.size()), tap.commands.end()), exit);
  sim.expect_no_violations();
  expect_channel_restored(sim);
}

INSTANTIATE_TEST_SUITE_P(
    Differences, FailedVerify,
    ::testing::Values(VerifyCase{"windows_at_0", Form::windows, {0}},
                      // Every difference is listed; the first one is told.
                      VerifyCase{"windows_two", Form::windows, {0x11FFF, 0x8000}},
                      VerifyCase{"windows_last_byte", Form::windows, {0x17FFF}},
                      VerifyCase{"uefi_at_0", Form::uefi, {0}},
                      VerifyCase{"uefi_two", Form::uefi, {0x11FFF, 0x8000}}),
    [](const auto& info) { return std::string(info.param.name); });

// The machine stops answering in the middle of programming: the open
// progress line is ended, the stop line names the page, nothing passes.
TEST(FlashUpdate, MachineDyingMidRunStopsTheWindowsRun) {
  sim::Faults faults;
  faults.die_after = 1'200'000;
  SimHarness sim(with_faults(faults, "ef-dual-status"));
  const Stopped r = run_tapped(sim, Form::windows, pattern(kRegion));
  EXPECT_EQ(r.outcome, ec::UpdateOutcome::timed_out);
  const size_t at = r.output.find("%\r\nEC did not ");
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" on port 0x206 while programming page 0x", at), std::string::npos)
      << r.output.substr(at);
  expect_no_pass_line(r.output, Form::windows);
  EXPECT_LT(r.elapsed_us, 60'000'000u);
}

}  // namespace

namespace {

// A UEFI verify read that does not come back cleanly is never compared: the
// byte could be a stale one that matches. The run stops as a time-out.
TEST(FlashUpdate, MachineDyingDuringTheUefiVerifyIsATimeOutNotAPass) {
  sim::Faults faults;
  faults.die_after = 2'800'000;
  SimHarness sim(with_faults(faults, "ef-dual-status"));
  const Bytes image(kRegion, 0xFF);  // a dead bus reads 0xFF: a stale compare would match
  const Stopped r = run_tapped(sim, Form::uefi, image);
  EXPECT_EQ(r.outcome, ec::UpdateOutcome::timed_out);
  EXPECT_NE(r.output.find("on port 0x206 while verifying address 0x"), std::string::npos)
      << r.output;
  expect_no_pass_line(r.output, Form::uefi);
}

}  // namespace

namespace {

// What a UEFI console shows for a text: a carriage return goes to column 0,
// a line feed goes one row down and keeps the column.
std::vector<std::string> uefi_screen(const std::string& text) {
  std::vector<std::string> rows(1);
  size_t row = 0, column = 0;
  for (char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back();
    } else {
      std::string& line = rows[row];
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  return rows;
}

// The machine goes dead (reads 0xFF, writes lost) once the run opens its
// `nth` transaction with `opcode`. A dead access still takes its time.
class DiesAtOpcode final : public ec::Ports {
 public:
  DiesAtOpcode(ec::Ports& inner, ec::Clock& clock, uint8_t opcode, int nth)
      : inner_(inner), clock_(clock), opcode_(opcode), left_(nth) {}
  uint8_t read(uint16_t port) override {
    if (!dead_) return inner_.read(port);
    clock_.pause_us(kDeadAccessUs);
    return 0xFF;
  }
  void write(uint16_t port, uint8_t value) override {
    if (dead_) {
      clock_.pause_us(kDeadAccessUs);
      return;
    }
    if (port == 0x206) {
      if (operand_ == ec::FOLLOW_SPI_CMD && value == opcode_ && --left_ == 0) dead_ = true;
      // The byte after FOLLOW_SPI_CMD or FOLLOW_SPI_WRITE is an operand.
      const bool announces =
          operand_ == 0 && (value == ec::FOLLOW_SPI_CMD || value == ec::FOLLOW_SPI_WRITE);
      operand_ = announces ? value : 0;
    }
    if (!dead_) inner_.write(port, value);
  }

 private:
  static constexpr uint32_t kDeadAccessUs = 20;
  ec::Ports& inner_;
  ec::Clock& clock_;
  uint8_t opcode_;
  int left_;
  bool dead_ = false;
  uint8_t operand_ = 0;  // the command whose operand comes next, or 0
};

// The UEFI stop line stands at the start of a row of its own, whether a
// progress row was open or the last row ended with a line feed.
TEST(FlashUpdate, UefiStopLineStartsARowOfItsOwn) {
  struct Case {
    const char* name;
    uint8_t opcode;
    int nth;
    std::string line;
  };
  const auto ibf_stop = [](const std::string& phase) {
    return printed("run.stop.status_wait", "clear", "IBF", 0x206, phase.c_str());
  };
  const Case cases[] = {
      {"progress row open", ec::SPI_SE_4K, 4, ibf_stop(printed("run.phase.erasing", 0x3000))},
      {"after a finished phase", ec::SPI_PP, 1, ibf_stop(printed("run.phase.programming", 0))},
  };
  // Every status-wait stop line starts with the text before its first
  // conversion.
  const std::string& wait_line = raw("run.stop.status_wait");
  const std::string stop_head = wait_line.substr(0, wait_line.find('%'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimHarness sim(with_faults({}, "ef-dual-status", 20'000));
    DiesAtOpcode dying(sim.ports(), sim.clock(), c.opcode, c.nth);
    RecordingConsole console;
    ec::ChannelPorts variables;
    const Bytes image = pattern(kRegion);
    EXPECT_EQ(ec::flash_update(dying, sim.clock(), console, variables, image.data(), image.size(),
                               trellictool_uefi::RUN_FORM),
              ec::UpdateOutcome::timed_out);
    const std::vector<std::string> rows = uefi_screen(console.output());
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [&](const std::string& r) { return r.starts_with(stop_head); });
    ASSERT_NE(at, rows.end()) << console.output();
    EXPECT_EQ(*at, c.line);
    EXPECT_NE(at, rows.begin()) << "the progress rows stay above it";
  }
}

}  // namespace
