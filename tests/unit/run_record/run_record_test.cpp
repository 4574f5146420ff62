// The record line of a run: its fields for a stop and for a success, the
// outcome it settles on, and appends that stay whole lines when many runs
// share one file.
#include "platform/host/run_record/run_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/run_record/record_file.h"

namespace {

using nlohmann::json;
using platform::host::RunFacts;

RunFacts facts(int exit_status) {
  RunFacts f;
  f.program = "TrellicToolUefi";
  f.arguments = {"ec.bin"};
  f.backend = "sim";
  f.started_utc = "2025-01-31T12:00:00.123Z";
  f.duration_s = 1.5;
  f.exit_status = exit_status;
  return f;
}

json parsed(const std::string& line) {
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  return json::parse(line);
}

TEST(RunRecord, AStoppedRunNamesItsReasonPhaseAndState) {
  ec::RunResult r;
  r.outcome = ec::RunOutcome::stopped;
  r.set_reason("EC did not clear IBF on port 0x206 while erasing sector 0x1000");
  r.set_phase("erasing", 0x1000);
  r.state.entry = ec::FlashEntry::entered;
  r.state.left = false;
  r.state.note_erase(0, 0x2000);
  const uint8_t image[] = {'a', 'b', 'c'};
  r.note_image("ec.bin", image, sizeof image);

  const json j = parsed(record_line(facts(18), r));
  EXPECT_EQ(j.at("program"), "TrellicToolUefi");
  EXPECT_FALSE(j.at("version").get<std::string>().empty());
  EXPECT_FALSE(j.at("commit").get<std::string>().empty());
  EXPECT_EQ(j.at("arguments"), json::array({"ec.bin"}));
  EXPECT_EQ(j.at("backend"), "sim");
  EXPECT_EQ(j.at("outcome"), "stopped");
  EXPECT_EQ(j.at("reason"), "EC did not clear IBF on port 0x206 while erasing sector 0x1000");
  EXPECT_EQ(j.at("phase"), "erasing");
  EXPECT_EQ(j.at("address"), 0x1000);
  EXPECT_EQ(j.at("state").at("flash_mode"), "maybe_entered");
  EXPECT_EQ(j.at("state").at("erased"), json::array({0, 0x1FFF}));
  EXPECT_TRUE(j.at("state").at("written").is_null());
  EXPECT_EQ(j.at("image").at("name"), "ec.bin");
  EXPECT_EQ(j.at("image").at("size"), 3);
  EXPECT_EQ(j.at("image").at("sha256"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(j.at("spi_id").is_null());
  EXPECT_EQ(j.at("exit_status"), 18);
  EXPECT_EQ(j.at("started"), "2025-01-31T12:00:00.123Z");
  EXPECT_EQ(j.at("duration_s"), 1.5);
}

// A failed verify ended its run: no phase, but its failure line, the first
// differing address and what it left, as a stop's.
TEST(RunRecord, AFailedVerifyNamesItsLineFirstDifferenceAndState) {
  ec::RunResult r;
  r.outcome = ec::RunOutcome::verify_failed;
  r.set_reason("EC Verify Fail !!!!!!!!");
  r.set_address(0x8000);
  r.state.entry = ec::FlashEntry::entered;
  r.state.left = true;
  r.state.note_erase(0, 0x18000);
  r.state.note_write(0, 0x18000);
  r.state.note_difference(0x8000);
  r.state.note_difference(0x9000);

  const json j = parsed(record_line(facts(2), r));
  EXPECT_EQ(j.at("outcome"), "verify_failed");
  EXPECT_EQ(j.at("reason"), "EC Verify Fail !!!!!!!!");
  EXPECT_TRUE(j.at("phase").is_null());
  EXPECT_EQ(j.at("address"), 0x8000);
  EXPECT_EQ(j.at("state").at("flash_mode"), "left");
  EXPECT_EQ(j.at("state").at("erased"), json::array({0, 0x17FFF}));
  EXPECT_EQ(j.at("state").at("written"), json::array({0, 0x17FFF}));
  EXPECT_EQ(j.at("state").at("verified"), false);
  EXPECT_EQ(r.state.first_difference, 0x8000u) << "the first difference is kept";
}

TEST(RunRecord, AFlashedRunHasNoStop) {
  ec::RunResult r;
  r.outcome = ec::RunOutcome::flashed;
  r.note_spi_id(0xEF, 0x40, 0x14);
  const json j = parsed(record_line(facts(0), r));
  EXPECT_EQ(j.at("outcome"), "flashed");
  EXPECT_EQ(j.at("spi_id"), "ef4014");
  EXPECT_TRUE(j.at("reason").is_null());
  EXPECT_TRUE(j.at("phase").is_null());
  EXPECT_TRUE(j.at("address").is_null());
  EXPECT_TRUE(j.at("state").is_null());
  EXPECT_TRUE(j.at("image").is_null());
}

// Which machine: a simulated one's folder and preset and the run's modelled
// time; a real board's DMI product and serial, null where unreadable; null
// when no backend was opened. A planned run keeps its plan.
TEST(RunRecord, TheMachineItsModelledTimeAndAPlan) {
  ec::RunResult r;
  r.outcome = ec::RunOutcome::planned;
  r.plan.made = true;
  r.plan.erase_opcode = 0x20;
  r.plan.erase.add(0, 0x18000, 24);
  r.plan.program.add(0, 0x18000, 384);
  r.plan.verify.add(0, 0x18000, 0);
  r.plan.program_opcode = 0x02;
  r.plan.exit_command = 0xFC;
  RunFacts f = facts(0);
  f.machine_known = true;
  f.machine.kind = "sim";
  f.machine.folder = "nb";
  f.machine.preset = "ef-dual-status";
  f.machine.modelled = true;
  f.machine.modelled_us = 2'500'000;
  f.has_plan_time = true;
  f.plan_time_s = 3.25;
  json j = parsed(record_line(f, r));
  EXPECT_EQ(j.at("outcome"), "planned");
  EXPECT_EQ(j.at("machine"),
            json({{"kind", "sim"}, {"folder", "nb"}, {"preset", "ef-dual-status"}}));
  EXPECT_EQ(j.at("modelled_s"), 2.5);
  EXPECT_EQ(j.at("plan").at("erase"), json::array({json::array({0, 0x17FFF})}));
  EXPECT_EQ(j.at("plan").at("program"), json::array({json::array({0, 0x17FFF})}));
  EXPECT_EQ(j.at("plan").at("erase_opcode"), 0x20);
  EXPECT_EQ(j.at("plan").at("program_method"), "pages");
  EXPECT_EQ(j.at("plan").at("exit_command"), 0xFC);
  EXPECT_EQ(j.at("plan").at("modelled_s"), 3.25);

  // A run that was not planned carries no plan, whatever the result holds.
  r.outcome = ec::RunOutcome::refused;
  EXPECT_TRUE(parsed(record_line(f, r)).at("plan").is_null());

  f.machine = platform::host::MachineFacts{};
  f.machine.kind = "dmi";
  f.machine.has_product = true;
  f.machine.product = "Trellic 14";
  j = parsed(record_line(f, r));
  EXPECT_EQ(j.at("machine"),
            json({{"kind", "dmi"}, {"product", "Trellic 14"}, {"serial", nullptr}}));
  EXPECT_TRUE(j.at("modelled_s").is_null());

  f.machine_known = false;
  j = parsed(record_line(f, r));
  EXPECT_TRUE(j.at("machine").is_null());
  EXPECT_TRUE(j.at("modelled_s").is_null());
}

// The board's DMI files as the kernel gives them: a line each; a file that
// is missing or cannot be read (the serial, for a user) is not had.
TEST(RunRecord, DmiFactsReadWhatIsReadable) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dmi-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "product_name") << "Trellic 14 Pro  \n";
  platform::host::MachineFacts m = platform::host::dmi_facts(dir.string());
  EXPECT_EQ(m.kind, "dmi");
  EXPECT_TRUE(m.has_product);
  EXPECT_EQ(m.product, "Trellic 14 Pro");
  EXPECT_FALSE(m.has_serial);
  std::ofstream(dir / "product_serial") << "SN-0042\n";
  m = platform::host::dmi_facts(dir.string());
  EXPECT_TRUE(m.has_serial);
  EXPECT_EQ(m.serial, "SN-0042");
  std::filesystem::remove_all(dir);
  m = platform::host::dmi_facts(dir.string());
  EXPECT_FALSE(m.has_product);
  EXPECT_FALSE(m.has_serial);
}

// A failed verify has ended, so it is in no phase; its address is the first
// byte that differed, its state what it left, as for a stop.
TEST(RunRecord, AFailedVerifyNamesItsFirstDifferenceAndState) {
  ec::RunResult r;
  r.outcome = ec::RunOutcome::verify_failed;
  r.set_reason("Verify... : [8000]=e6 ROM data=ff -- Verify Fail.");
  r.has_address = true;
  r.address = 0x8000;
  r.state.entry = ec::FlashEntry::entered;
  r.state.left = true;
  r.state.note_erase(0, 0x10000);
  r.state.note_write(0, 0x10000);
  const json j = parsed(record_line(facts(1), r));
  EXPECT_EQ(j.at("outcome"), "verify_failed");
  EXPECT_EQ(j.at("reason"), "Verify... : [8000]=e6 ROM data=ff -- Verify Fail.");
  EXPECT_TRUE(j.at("phase").is_null());
  EXPECT_EQ(j.at("address"), 0x8000);
  EXPECT_EQ(j.at("state"), json({{"flash_mode", "left"},
                                 {"erased", {0, 0xFFFF}},
                                 {"written", {0, 0xFFFF}},
                                 {"verified", false},
                                 {"earlier_run", false}}));
}

// A run that found the EC out of its normal mode at 0xDC (no answer, another
// byte, a byte already waiting) cannot say where an earlier run left it:
// flash mode maybe, and earlier_run for changes it did not send; nothing of
// its own erased or written. The entry as sent decides nothing then.
TEST(RunRecord, AnEarlierRunsLeftoversAreNotClaimedUnchanged) {
  for (const ec::FlashEntry entry : {ec::FlashEntry::not_sent, ec::FlashEntry::unconfirmed}) {
    ec::RunResult r;
    r.outcome = ec::RunOutcome::stopped;
    r.set_reason("EC did not clear OBF on port 0x206 while entering flash mode");
    r.set_phase("entering");
    r.state.entry = entry;
    r.state.left = true;
    r.state.earlier_run = true;
    const json j = parsed(record_line(facts(2), r));
    EXPECT_EQ(j.at("state"), json({{"flash_mode", "maybe_entered"},
                                   {"erased", nullptr},
                                   {"written", nullptr},
                                   {"verified", false},
                                   {"earlier_run", true}}));
  }
}

TEST(RunRecord, ArgumentsThatAreNotUtf8StillGiveValidJson) {
  RunFacts f = facts(0);
  f.arguments = {"\xff\xfe.bin", "tab\tquote\"\n"};
  ec::RunResult r;
  r.outcome = ec::RunOutcome::refused;
  const json j = parsed(record_line(f, r));
  EXPECT_EQ(j.at("arguments")[1], "tab\tquote\"\n");
  EXPECT_EQ(j.at("outcome"), "refused");
}

// A run whose machine state was lost is never a success; a run that never
// decided anything failed.
TEST(RunRecord, SettledOutcome) {
  struct Case {
    ec::RunOutcome own;
    int exit_status;
    ec::RunOutcome settled;
  };
  const Case cases[] = {
      {ec::RunOutcome::flashed, 0, ec::RunOutcome::flashed},
      {ec::RunOutcome::flashed, 74, ec::RunOutcome::failed},
      {ec::RunOutcome::done, 74, ec::RunOutcome::failed},
      {ec::RunOutcome::stopped, 74, ec::RunOutcome::stopped},
      {ec::RunOutcome::verify_failed, 27, ec::RunOutcome::verify_failed},
      {ec::RunOutcome::none, 0, ec::RunOutcome::failed},
      {ec::RunOutcome::none, 74, ec::RunOutcome::failed},
  };
  for (const Case& c : cases) {
    ec::RunResult r;
    r.outcome = c.own;
    EXPECT_EQ(platform::host::settled_outcome(r, c.exit_status), c.settled)
        << ec::outcome_name(c.own) << " " << c.exit_status;
  }
  ec::RunResult none;
  const json j = parsed(record_line(facts(74), none));
  EXPECT_EQ(j.at("outcome"), "failed");
  EXPECT_EQ(j.at("reason"), "the port backend failed (exit status 74)");
}

std::filesystem::path scratch(const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("run_record_test." + std::to_string(getpid()) + "." + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Lines of many sizes, from many writers at once, each opening the file
// itself as a run on another machine would: every line comes out whole.
TEST(RunRecord, ConcurrentAppendsGiveWholeLines) {
  const auto dir = scratch("concurrent");
  const std::string path = (dir / "runs.jsonl").string();
  constexpr int kWriters = 8;
  constexpr int kLines = 150;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w, &path] {
      for (int i = 0; i < kLines; ++i) {
        RunFacts f = facts(0);
        f.arguments = {std::to_string(w), std::to_string(i),
                       std::string(static_cast<size_t>(i * 37 % 4000), 'x')};
        ec::RunResult r;
        r.outcome = ec::RunOutcome::done;
        std::string error;
        ASSERT_TRUE(platform::host::append_record_line(path, record_line(f, r), error)) << error;
      }
    });
  }
  for (auto& t : writers) t.join();

  std::ifstream in(path);
  std::string line;
  std::vector<int> seen(kWriters, 0);
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    const json j = json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << "line " << lines << " is not whole: " << line.substr(0, 80);
    const int w = std::stoi(j.at("arguments")[0].get<std::string>());
    const int i = std::stoi(j.at("arguments")[1].get<std::string>());
    EXPECT_EQ(j.at("arguments")[2].get<std::string>().size(), static_cast<size_t>(i * 37 % 4000));
    ++seen[w];
  }
  EXPECT_EQ(lines, kWriters * kLines);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[w], kLines) << "writer " << w;
  std::filesystem::remove_all(dir);
}

TEST(RunRecord, AnAppendThatCannotBeMadeSaysWhy) {
  const auto dir = scratch("refused");
  std::string error;
  EXPECT_FALSE(
      platform::host::append_record_line((dir / "no" / "such.jsonl").string(), "{}\n", error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(platform::host::append_record_line(dir.string(), "{}\n", error));
  EXPECT_FALSE(error.empty());
  // What is not a regular file is refused at once: a FIFO with no reader
  // (an open that would wait for ever), one with a reader, a device.
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (int with_reader = 0; with_reader < 2; ++with_reader) {
    const int reader = with_reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    error.clear();
    EXPECT_FALSE(platform::host::append_record_line(fifo, "{}\n", error));
    EXPECT_EQ(error, "it is not a regular file");
    if (reader >= 0) {
      char byte;
      EXPECT_LE(read(reader, &byte, 1), 0);  // nothing was written into it
      close(reader);
    }
  }
  error.clear();
  EXPECT_FALSE(platform::host::append_record_line("/dev/null", "{}\n", error));
  EXPECT_EQ(error, "it is not a regular file");
  std::filesystem::remove_all(dir);
}

}  // namespace
