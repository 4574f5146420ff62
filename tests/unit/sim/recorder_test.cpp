// The recorder keeps a run's events in bounded memory, and the log written
// from what it kept is the log of every event, cut where the whole text
// would have been cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/host/recorder.h"

namespace tests {
namespace {

// The log as it was written from every line: the whole text when it fits,
// otherwise the lines within room - 128 and the count of the others.
std::string whole_log_cut(const std::string& text, uint64_t room) {
  if (text.size() <= room) return text;
  size_t cut = text.rfind('\n', room - 128);
  cut = cut == std::string::npos ? 0 : cut + 1;
  uint64_t left_out = 0;
  for (size_t i = cut; i < text.size(); ++i) left_out += text[i] == '\n';
  return text.substr(0, cut) + "# " + std::to_string(left_out) +
         " more lines not written: the log is limited to " + std::to_string(sim::kLogLimit) +
         " bytes\n";
}

sim::Event program_event(uint64_t n) {
  return {.access = n * 7,
          .kind = sim::EventKind::kSpiTransaction,
          .a = 0xAF,
          .b = sim::kSpiAddressValid | sim::kSpiStarted,
          .port = 0,
          .address = static_cast<uint32_t>(n & 0xFFFFFF),
          .count = 1};
}

sim::Violation violation(uint64_t n) {
  return {.access = n, .kind = sim::ViolationKind::kSpiWhileBusy, .detail = 0x05};
}

struct LogRun {
  uint64_t events;
  uint64_t violations;
};

class RecorderLog : public ::testing::TestWithParam<LogRun> {};

// Short runs keep everything; long ones (an AAI part's events, a run of
// violations) keep a bounded head and tail, and write the same log.
TEST_P(RecorderLog, IsTheWholeLogCutAtItsLimit) {
  const LogRun run = GetParam();
  sim::Recorder recorder;
  std::string whole = "# session 3\n";
  for (uint64_t n = 1; n <= run.events; ++n) {
    recorder.on_event(program_event(n));
    whole += sim::format_event(program_event(n)) + "\n";
  }
  for (uint64_t n = 1; n <= run.violations; ++n) {
    recorder.on_violation(violation(n));
    whole += sim::format_violation(violation(n)) + "\n";
  }
  EXPECT_EQ(recorder.fitted_log("# session 3\n"), whole_log_cut(whole, sim::kLogLimit));
  // At most the head that fills a log, and the tail.
  EXPECT_LE(recorder.events().size() + recorder.recent().size(),
            sim::kLogLimit / 30 + sim::Recorder::kRecentEvents);
  EXPECT_LE(recorder.violations().size(), sim::kLogLimit / 48);
  if (whole.size() < sim::kLogLimit) {
    EXPECT_EQ(recorder.events().size(), run.events);  // nothing left out
    EXPECT_EQ(recorder.events_not_kept(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RecorderLog,
                         ::testing::Values(LogRun{1000, 3},       // fits
                                           LogRun{400000, 10},    // events past the limit
                                           LogRun{2000, 300000},  // violations past it
                                           LogRun{0, 0}));

TEST(Recorder, AShortenedLogTellsWhatItLeftOutAndEndsWithTheLastEvents) {
  sim::Recorder recorder;
  const uint64_t total = 600000;
  for (uint64_t n = 1; n <= total; ++n) recorder.on_event(program_event(n));
  ASSERT_GT(recorder.events_not_kept(), 0u);
  EXPECT_EQ(recorder.events().size() + recorder.recent().size() + recorder.events_not_kept(),
            total);
  EXPECT_EQ(recorder.log_text(2), sim::format_event(program_event(total - 1)) + "\n" +
                                      sim::format_event(program_event(total)) + "\n");
  const std::string around = recorder.log_text(sim::Recorder::kRecentEvents + 2);
  EXPECT_EQ(around.substr(0, around.find('\n') + 1),
            sim::format_event(program_event(recorder.events().size())) + "\n");
  EXPECT_NE(
      around.find("\n# " + std::to_string(recorder.events_not_kept()) + " more events not kept\n"),
      std::string::npos);
  EXPECT_EQ(recorder.events_of(sim::EventKind::kSpiTransaction).back().access, total * 7);
}

TEST(Recorder, WithoutAHeadKeepsOnlyTheLastEventsAndClearsToEmpty) {
  sim::Recorder recorder;
  recorder.keep_head(false);
  for (uint64_t n = 1; n <= 10000; ++n) recorder.on_event(program_event(n));
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_EQ(recorder.recent().size(), sim::Recorder::kRecentEvents);
  EXPECT_EQ(recorder.recent().back().access, 70000u);
  EXPECT_FALSE(recorder.empty());
  recorder.clear();
  EXPECT_TRUE(recorder.empty());
  recorder.on_event(program_event(1));
  EXPECT_TRUE(recorder.events().empty());  // still without a head
  EXPECT_EQ(recorder.recent().size(), 1u);
}

}  // namespace
}  // namespace tests
