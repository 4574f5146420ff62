// The whole program, from its arguments, through the engine's modes: what
// a user types reaches the flash, and the protocol stays clean on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvx/main/qvx_main.h"
#include "tests/support/qvx_test_env.h"

namespace {

using tests::QvxSim;

int run_qvx(QvxSim& q, std::vector<std::string> args) {
  args.insert(args.begin(), "qvx");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return qvx::qvx_main(q.env, static_cast<int>(args.size()), argv.data());
}

TEST(ProgramEntry, ModesFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    size_t written_88;  // bytes of 0x88 at address 0 (test mode)
    bool image_written;
    std::vector<uint8_t> ec;
  };
  const Case cases[] = {
      {{"ec.bin", "64"}, 0, 0, true, {0xDC, 0xFE}},
      {{"ec.bin", "64", "/j"}, 0, 0, true, {0xDC, 0xFC}},
      {{"ec.bin", "60"}, 1, 0, false, {}},
      {{"/T", "/PB"}, 0, 256, false, {0xDC, 0xFC}},
      {{"/PB", "/j"}, 0, 0, false, {0xDC, 0xFC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    QvxSim q(tests::machine_with("ef-dual-status"));
    q.env.chip_id = 0xFFFF;  // the program probes it itself
    const auto image = tests::make_image(64 * 1024, 9);
    q.files.files["ec.bin"] = image;
    EXPECT_EQ(run_qvx(q, c.args), c.exit) << q.console.output().substr(0, 3000);
    const auto flash = q.flash();
    EXPECT_EQ(std::equal(image.begin(), image.end(), flash.begin()), c.image_written);
    for (size_t i = 0; i < c.written_88; ++i) ASSERT_EQ(flash[i], 0x88);
    EXPECT_EQ(q.ec_commands(), c.ec);
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_TRUE(q.sim.no_violations());
  }
}

// Once a run has ended its record names no phase, as the other programs'
// do; a stop keeps the step it stopped in, a failed check the address of
// its first difference.
TEST(ProgramEntry, ARunThatEndedIsInNoPhase) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    void (*fault)(sim::Options&);
    ec::RunOutcome outcome;
    const char* phase;  // null: none
    bool has_address;
  };
  const Case cases[] = {
      {"flashed", {"ec.bin", "64"}, [](sim::Options&) {}, ec::RunOutcome::flashed, nullptr, false},
      {"refused before flash mode",
       {"ec.bin", "60"},
       [](sim::Options&) {},
       ec::RunOutcome::refused,
       nullptr,
       false},
      {"refused after a wrong answer",
       {"ec.bin", "64"},
       [](sim::Options& m) { m.faults.ack_noise = 1; },
       ec::RunOutcome::refused,
       nullptr,
       false},
      {"a failed verify",
       {"ec.bin", "64"},
       [](sim::Options& m) {
         m.faults.stuck[0] = {0x100, 0xFF, true};
         m.faults.stuck_count = 1;
       },
       ec::RunOutcome::verify_failed,
       nullptr,
       true},
      {"a protect that stops",
       {"/PB"},
       [](sim::Options& m) {
         m.faults.stuck_busy = true;
         m.config.access_ns = 100'000;
       },
       ec::RunOutcome::stopped,
       "identifying",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = tests::machine_with("ef-dual-status");
    c.fault(machine);
    QvxSim q(machine);
    q.env.chip_id = 0xFFFF;
    q.files.files["ec.bin"] = tests::make_image(64 * 1024, 9);
    q.files.files["ec.bin"][0x100] = 0x00;  // programmed where the failed verify needs it
    run_qvx(q, c.args);
    const ec::RunResult& r = q.env.result;
    EXPECT_EQ(r.outcome, c.outcome) << q.console.output().substr(0, 3000);
    if (c.phase == nullptr) {
      EXPECT_EQ(r.phase, nullptr) << r.phase;
    } else {
      EXPECT_STREQ(r.phase, c.phase);
    }
    EXPECT_EQ(r.has_address, c.has_address);
    if (c.has_address) {
      EXPECT_EQ(r.address, 0x100u);
    }
  }
}

}  // namespace
