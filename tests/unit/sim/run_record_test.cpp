// What a machine remembers of its runs (violations with their access,
// sectors touched, phases) and the host side around it: saved and loaded,
// cleared by a restart that keeps the flash, the bounded listing, the diff
// of the flash against an image and the session log of log=on.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ec/flash_update.h"
#include "ecsim/flash_diff.h"
#include "sim/host/kept_text.h"
#include "sim/host/machine_session.h"
#include "sim/host/session_log.h"
#include "support/recording_console.h"
#include "support/sim_harness.h"
#include "trellictool/flash_update.h"

namespace {

using tests::RecordingConsole;
using tests::SimHarness;
namespace fs = std::filesystem;

// Owns one uniquely named directory: the constructor creates it and the destructor deletes it with
// whatever was saved inside, so tests that save a machine do not meet each other's files.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a string literal.
    char pattern[] = "/tmp/run-record-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Two command bytes without waiting for IBF: the second breaks the rule.
void write_while_busy(sim::Machine& m) {
  // No pause separates the two writes, so the EC has not yet taken the first byte when the second
  // arrives. On an idle machine one call therefore adds one violation, and tests count on that.
  m.write(0x66, 0x80);
  m.write(0x66, 0x80);
}

TEST(RunRecord, KeepsEachViolationWithTheAccessThatBrokeTheRule) {
  SimHarness h;
  // This read is access 1, which makes the two writes accesses 2 and 3. The kept violation must
  // name access 3, the second write, and not the first one, which was allowed.
  h.machine().read(0x66);
  write_while_busy(h.machine());
  const auto& kept = h.sim().record().violations();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].access, 3u);
  EXPECT_TRUE(kept[0].access_known);
  EXPECT_EQ(kept[0].port, 0x66);
  EXPECT_EQ(kept[0].value, 0x80);
  EXPECT_TRUE(kept[0].write);
  EXPECT_EQ(kept[0].kind, sim::ViolationKind::kEcWriteWhileIbf);
  EXPECT_EQ(sim::format_violation_record(kept[0]),
            "#3 W 0x0066 <- 0x80: byte written to the EC channel while IBF was set (0x80)");
}

TEST(RunRecord, StorageIsBoundedAndTheListingCountsWhatWasNotKept) {
  SimHarness h;
  const size_t extra = 7;
  // One violation per round is enough to pass the bound by 7. The total is checked with "at
  // least", so a round that records more would not break the test.
  for (size_t i = 0; i < sim::RunRecord::kMaxViolations + extra; ++i) {
    write_while_busy(h.machine());
    h.machine().pause_us(1000);  // the EC takes both bytes
  }
  const uint64_t total = h.machine().violation_count();
  EXPECT_GE(total, sim::RunRecord::kMaxViolations + extra);
  EXPECT_EQ(h.sim().record().violations().size(), sim::RunRecord::kMaxViolations);
  // The record holds at most kMaxViolations entries and cannot tell how many came after them, so
  // the listing takes the machine's own count as its second argument. The number "not kept" is
  // that total minus the bound.
  const std::string text = sim::violations_listing(h.sim().record(), total);
  EXPECT_NE(text.find(std::to_string(total) + " violations, " +
                      std::to_string(total - sim::RunRecord::kMaxViolations) + " not kept"),
            std::string::npos)
      << text.substr(text.size() - 200);
}

// The Windows tool's 96 KB run on a fresh machine.
void flash_96k(SimHarness& h, const std::vector<uint8_t>& image) {
  // One 32-bit entry stands for one byte of the image, in a buffer of 8 * 1024 * 1024 entries.
  // Whatever lies past the image stays 0xFF, and an image longer than the buffer would be written
  // out of bounds by the next loop.
  std::vector<uint32_t> entries(8u << 20, 0xFF);
  for (size_t i = 0; i < image.size(); ++i) entries[i] = image[i];
  RecordingConsole console;
  uint8_t verify_ok = 1;
  // A failed ASSERT in a helper returns from the helper alone. The calling test goes on, so a
  // broken flash run shows up here first and then again in the caller's own checks.
  ASSERT_EQ(trellictool::flash_update(h.ports(), h.clock(), console, ec::PortContext{},
                                      entries.data(), entries.size(), verify_ok),
            ec::UpdateOutcome::passed);
}

// Since 7 * 256 is a multiple of 256, i * 7 by itself would repeat every 256 bytes. Adding i >> 8
// makes neighbouring pages differ: byte 0 is 0, byte 256 is 1, byte 512 is 2. The data repeats
// only after 64 KB, so a page written to its neighbour's place is noticed.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

TEST(RunRecord, AFlashRunMarksItsSectorsAndSplitsIntoPhases) {
  SimHarness h;
  flash_96k(h, pattern(98304));
  const auto& sectors = h.sim().record().sectors();
  ASSERT_EQ(sectors.size(), h.flash_size() / 4096);
  // 98304 / 4096 = 24, so sectors 0 to 23 must carry all three marks. The sectors after them must
  // be 0, which shows that the run did not even read beyond its image.
  for (size_t s = 0; s < sectors.size(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(sectors[s],
              s < 24 ? sim::kSectorErased | sim::kSectorProgrammed | sim::kSectorRead : 0);
  }
  std::vector<std::string> names;
  uint64_t accesses = 0;
  const auto& phases = h.sim().record().phases();
  for (size_t i = 0; i < phases.size(); ++i) {
    names.push_back(phases[i].name);
    // A phase reaches up to the first access of the next one. The last phase has no successor, so
    // its end is last_access + 1, because last_access itself belongs to it.
    const uint64_t next =
        i + 1 < phases.size() ? phases[i + 1].first_access : phases[i].last_access + 1;
    // The lengths add up to the last access + 1 minus the first access of phase 0. As accesses
    // count from 1, the sum equals access_count() when the phases start at access 1 and run to the
    // latest one.
    accesses += next - phases[i].first_access;
    if (i + 1 < phases.size()) {
      // Equal start times are allowed, since two phases may begin at the same simulated instant.
      EXPECT_LE(phases[i].start_ns, phases[i + 1].start_ns);
    }
  }
  // Every access falls in exactly one phase.
  EXPECT_EQ(accesses, h.machine().access_count());
  // The read after programming is the verify.
  const std::vector<std::string> expected = {"normal mode", "flash mode", "erase",
                                             "program",     "verify",     "normal mode"};
  // "normal mode" stands at both ends because the tool leaves flash mode again before it returns.
  // Phases are kept in order of time and are not merged by name.
  EXPECT_EQ(names, expected);
}

TEST(RunRecord, SavedAndLoadedWithTheMachineAndClearedByARestart) {
  TempDir dir;
  SimHarness h;
  flash_96k(h, pattern(98304));
  // The flash run breaks no rule, so these two writes account for the single violation expected
  // after loading.
  write_while_busy(h.machine());
  h.sim().record().set_log(true);
  h.sim().save(dir.path());

  // The loaded machine is a separate object, and the one in the harness stays as it was saved.
  // That is why the two can be compared field by field.
  auto loaded = sim::SimMachine::load(dir.path());
  EXPECT_EQ(loaded->record().sectors(), h.sim().record().sectors());
  EXPECT_EQ(loaded->record().phases().size(), h.sim().record().phases().size());
  ASSERT_EQ(loaded->record().violations().size(), 1u);
  // Comparing the formatted lines covers the access number, direction, port, value and kind in one
  // check.
  EXPECT_EQ(sim::format_violation_record(loaded->record().violations()[0]),
            sim::format_violation_record(h.sim().record().violations()[0]));
  EXPECT_TRUE(loaded->record().log_enabled());

  // restarted() hands back a new machine and leaves the loaded one alone. Counters, violations,
  // phases and the EC's mode start over, while the flash contents and the log setting are carried
  // across.
  auto fresh = loaded->restarted();
  EXPECT_EQ(fresh->machine().access_count(), 0u);
  EXPECT_EQ(fresh->machine().violation_count(), 0u);
  EXPECT_TRUE(fresh->record().violations().empty());
  EXPECT_TRUE(fresh->record().phases().empty());
  EXPECT_FALSE(fresh->machine().flash_mode());
  EXPECT_EQ(fresh->machine().ec_data_port(), 0x62);
  EXPECT_TRUE(fresh->record().log_enabled());
  // The temporary from pattern() lives until the end of the full expression, so its iterator stays
  // valid for the whole comparison.
  EXPECT_TRUE(std::equal(fresh->machine().flash(), fresh->machine().flash() + 98304,
                         pattern(98304).begin()));
}

TEST(RunRecord, ARecordThatDoesNotFitTheMachineIsRefused) {
  TempDir dir;
  SimHarness h;
  h.sim().save(dir.path());
  std::ifstream in(dir.path() / "machine.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The search relies on the saved layout, with one space after the colon. Should that layout
  // change, the ASSERT below stops the test before text is inserted at a meaningless position.
  const std::string key = "\"sectors\": \"";
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos);
  // The string has one digit per sector. "0" is a valid digit, so the value still parses and the
  // length is the thing that no longer fits the flash.
  text.insert(at + key.size(), "0");  // one sector too many
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before load() reads it.
  std::ofstream(dir.path() / "machine.json") << text;
  EXPECT_THROW(sim::SimMachine::load(dir.path()), sim::Error);
}

// Two programs on one machine: a flash, then one that breaks a rule.
void two_sessions(SimHarness& h) {
  // The braces give the program, its arguments, the backend it reached and a start time. A session
  // has to be begun before the accesses that should count as its own.
  sim::begin_session(h.sim(), {"qvx", {"ec.bin", "64"}, "sim:m", "2024-05-01T12:00:00Z"});
  flash_96k(h, pattern(98304));
  sim::SessionEnd end;
  end.ended = "2024-05-01T12:00:03Z";
  end.exit_known = true;
  sim::end_session(h.sim(), end);
  sim::begin_session(h.sim(), {"ecports", {"W", "66", "80"}, "served on unix:/s", "t"});
  write_while_busy(h.machine());
  // The same SessionEnd serves both sessions, so the end time and exit_known carry over from the
  // first. The status and the stop line are what differ.
  end.exit_status = 1;
  end.stop_line = "Init Fail";
  sim::end_session(h.sim(), end);
}

TEST(Sessions, EachHoldsItsOwnAccessesPhasesSectorsAndViolations) {
  SimHarness h;
  // This is access 1 and belongs to session 0, the number used outside any session. The flash
  // session therefore starts at access 2.
  h.machine().read(0x66);  // before any session
  two_sessions(h);
  const sim::RunRecord& record = h.sim().record();
  const auto& sessions = record.session_list();
  ASSERT_EQ(sessions.size(), 2u);
  const sim::Session& flash = sessions[0];
  const sim::Session& broken = sessions[1];
  EXPECT_EQ(flash.number, 1u);
  EXPECT_EQ(broken.number, 2u);
  EXPECT_EQ(flash.first_access, 2u);
  // The sessions follow each other without a gap: the second starts right after the first one's
  // last access, and its two writes bring it up to the machine's access count.
  EXPECT_EQ(broken.first_access, flash.last_access + 1);
  EXPECT_EQ(broken.last_access, h.machine().access_count());
  EXPECT_EQ(broken.accesses(), 2u);
  EXPECT_EQ(flash.violations, 0u);
  EXPECT_EQ(broken.violations, 1u);
  EXPECT_EQ(broken.end.exit_status, 1);
  EXPECT_EQ(broken.end.stop_line, "Init Fail");
  // 0x0B is the sum of the erased, programmed and read marks. The marks are held per session, so
  // the second one shows 24 untouched sectors even though the machine's record has them marked.
  EXPECT_EQ(std::count(flash.sectors.begin(), flash.sectors.end(), 0x0B), 24);
  EXPECT_EQ(std::count(broken.sectors.begin(), broken.sectors.end(), 0), broken.sectors.size());
  ASSERT_EQ(record.violations().size(), 1u);
  EXPECT_EQ(record.violations()[0].session, 2u);
  // The second program's phases are its own, though the mode went on.
  std::vector<std::pair<std::string, uint64_t>> phases;
  // Pairing the name with the session shows where a phase was cut. The machine is in normal mode
  // across both boundaries, yet "normal mode" appears once for session 0, twice for session 1 and
  // once for session 2.
  for (const sim::Phase& p : record.phases()) phases.emplace_back(p.name, p.session);
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"normal mode", 0}, {"normal mode", 1}, {"flash mode", 1},  {"erase", 1},
      {"program", 1},     {"verify", 1},      {"normal mode", 1}, {"normal mode", 2}};
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(record.phases().back().first_access, broken.first_access);

  // Kept with the machine.
  TempDir dir;
  h.sim().save(dir.path());
  auto loaded = sim::SimMachine::load(dir.path());
  const auto& again = loaded->record().session_list();
  ASSERT_EQ(again.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(again[i].start.program, sessions[i].start.program);
    EXPECT_EQ(again[i].start.arguments, sessions[i].start.arguments);
    EXPECT_EQ(again[i].start.backend, sessions[i].start.backend);
    EXPECT_EQ(again[i].end.exit_status, sessions[i].end.exit_status);
    EXPECT_EQ(again[i].end.stop_line, sessions[i].end.stop_line);
    EXPECT_EQ(again[i].sectors, sessions[i].sectors);
    EXPECT_EQ(again[i].accesses(), sessions[i].accesses());
  }
  EXPECT_EQ(loaded->record().phases().back().session, 2u);
  EXPECT_EQ(loaded->record().violations()[0].session, 2u);
  // The next program's session takes the next number.
  sim::begin_session(*loaded, {"qvx", {}, "sim:m", "t"});
  // The number continues from the restored list and does not restart at 1, so a session number
  // stays unique over saving and loading.
  EXPECT_EQ(loaded->record().session_list().back().number, 3u);
}

TEST(Sessions, AMachineSavedBeforeSessionsLoadsWithNone) {
  TempDir dir;
  SimHarness h;
  flash_96k(h, pattern(98304));
  write_while_busy(h.machine());
  h.sim().save(dir.path());
  // What a machine of the earlier format holds: sectors 0-7, no sessions,
  // phases and violations without theirs.
  std::ifstream in(dir.path() / "machine.json");
  // The file is edited as a parsed document, so the remaining fields keep the form that the
  // current save gave them.
  nlohmann::json doc = nlohmann::json::parse(in);
  in.close();
  nlohmann::json& bench = doc["bench"];
  bench.erase("session_list");
  bench.erase("sessions_not_kept");
  for (auto& p : bench["phases"]) p.erase("session");
  for (auto& v : bench["violations"]) {
    v.erase("session");
    v.erase("time_ns");
  }
  std::string sectors = bench["sectors"];
  // One hex digit describes one sector. Turning 'b' (8 + 2 + 1) into '3' (2 + 1) drops the read
  // mark and leaves erased and programmed, while untouched sectors stay '0'.
  for (char& c : sectors) c = c == 'b' ? '3' : c;
  bench["sectors"] = sectors;
  std::ofstream(dir.path() / "machine.json") << doc.dump(1);

  auto loaded = sim::SimMachine::load(dir.path());
  EXPECT_TRUE(loaded->record().session_list().empty());
  EXPECT_EQ(loaded->record().phases().size(), h.sim().record().phases().size());
  EXPECT_EQ(loaded->record().sectors()[0], sim::kSectorErased | sim::kSectorProgrammed);
  ASSERT_EQ(loaded->record().violations().size(), 1u);
  // A violation without a stored session loads as session 0, the same value as one that happened
  // outside any session.
  EXPECT_EQ(loaded->record().violations()[0].session, 0u);
}

TEST(Sessions, AMachineLeftInFlashModeStartsTheNextSessionThere) {
  SimHarness h;
  h.machine().write(0x66, 0xDC);  // EC_CMD_ENTER_FLASH, its answer left unread
  h.machine().pause_us(1000);
  // The rest depends on the command having taken effect, so the test stops here if the pause was
  // too short for the EC to switch.
  ASSERT_TRUE(h.machine().flash_mode());
  TempDir dir;
  h.sim().save(dir.path());
  auto loaded = sim::SimMachine::load(dir.path());
  sim::begin_session(*loaded, {"qvx", {}, "sim:m", "t"});
  // The new session needs an access of its own before its phase can be checked. The phase must
  // take its name from the mode the machine was loaded in, not from a default of normal mode.
  loaded->machine().read(0x66);
  EXPECT_EQ(loaded->record().phases().back().name, "flash mode");
  EXPECT_EQ(loaded->record().phases().back().session, 1u);
}

// A machine keeps 64 sessions: the first, the latest and the failed ones
// (up to their share); those left out in between are counted.
TEST(Sessions, TheFirstTheLatestAndTheFailedOnesAreKept) {
  SimHarness h;
  const uint64_t total = 305;
  // 43 sessions fail: 7, 100, the forty from 200 to 239, and 305. That is more than the share for
  // failed ones, so some of them have to be dropped too.
  auto fails = [](uint64_t n) { return n == 7 || n == 100 || n == 305 || (n >= 200 && n < 240); };
  for (uint64_t n = 1; n <= total; ++n) {
    sim::begin_session(h.sim(), {"qvx", {std::to_string(n)}, "sim:m", "t"});
    sim::SessionEnd end;
    end.exit_known = true;
    end.exit_status = fails(n) ? 1 : 0;
    if (n == total) end.stop_line = "Init Fail";
    sim::end_session(h.sim(), end);
  }
  const sim::RunRecord& record = h.sim().record();
  std::vector<uint64_t> kept;
  for (const sim::Session& s : record.session_list()) kept.push_back(s.number);
  ASSERT_EQ(kept.size(), sim::RunRecord::kMaxSessions);
  // With 64 kept out of 305, the count of those left out must be 241.
  EXPECT_EQ(record.sessions_not_kept(), total - kept.size());
  EXPECT_EQ(kept.front(), 1u);
  EXPECT_EQ(kept.back(), total);
  EXPECT_EQ(record.session_list().back().end.stop_line, "Init Fail");
  // Sessions are dropped from the middle of the list, and what remains must still be in the order
  // it ran.
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  // 32 failed ones at most besides the first: the latest of them.
  std::vector<uint64_t> failed;
  for (const sim::Session& s : record.session_list()) {
    if (s.failed()) failed.push_back(s.number);
  }
  ASSERT_EQ(failed.size(), sim::RunRecord::kMaxFailedSessions);
  // Counting back from the end, 305 and the 31 sessions from 239 down to 209 fill the 32 places.
  // Sessions 7, 100 and 200 to 208 are the failed ones that go.
  EXPECT_EQ(failed.front(), 209u);
  EXPECT_EQ(failed.back(), total);
  // The rest of the room: the latest passed ones.
  std::vector<uint64_t> expected = {1};
  for (uint64_t n = 209; n < 240; ++n) expected.push_back(n);
  // This range ends with 305, already counted among the failed ones. The sum is session 1, then
  // 209 to 239 (31), then 274 to 305 (32), which makes 64.
  for (uint64_t n = 274; n <= total; ++n) expected.push_back(n);
  EXPECT_EQ(kept, expected);
}

// What programs tell a machine is any bytes: each text saves, reads back as
// given (cut only at a character boundary) and shows in a printable form.
struct KeptText {
  const char* name;
  std::string given;
  std::string kept;   // what the record holds and reads back
  std::string shown;  // how an answer prints it
};

// The count is in pieces, not bytes: 300 times a two-byte character gives 600 bytes.
std::string repeated(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Sessions, AnyTextSavesAndReadsBackAsGiven) {
  const std::string e_acute = "\xc3\xa9";
  // The bound is 512 bytes and cuts between characters. "x" plus 255 two-byte characters is 511
  // bytes and one more would make 513, so it stops at 255; without the "x", 256 characters fit
  // exactly. Bytes that are not UTF-8 count singly, so 512 of 600 remain. The percent case must
  // come back unchanged, although stored texts use percent forms for bad bytes.
  const std::vector<KeptText> cases = {
      {"a byte that is not UTF-8", "bad\xff.bin", "bad\xff.bin", "bad\\xff.bin"},
      {"a literal percent form", "50%ff%25", "50%ff%25", "50%ff%25"},
      {"an overlong slash", "a\xc0\xaf", "a\xc0\xaf", "a\\xc0\\xaf"},
      {"an encoded surrogate", "\xed\xa0\x80", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"a character cut at its end", "\xe2\x82", "\xe2\x82", "\\xe2\\x82"},
      {"whole UTF-8", "\xe2\x82\xac " + e_acute, "\xe2\x82\xac " + e_acute,
       "\xe2\x82\xac " + e_acute},
      {"the bound splitting a character", "x" + repeated(e_acute, 300),
       "x" + repeated(e_acute, 255), "x" + repeated(e_acute, 255)},
      {"the bound after a whole character", repeated(e_acute, 300), repeated(e_acute, 256),
       repeated(e_acute, 256)},
      {"bytes that are not UTF-8 at the bound", repeated("\xff", 600), repeated("\xff", 512),
       repeated("\\xff", 512)},
  };
  for (const KeptText& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine per case keeps the session list at one entry, so index 0 is the session of
    // this case.
    SimHarness h;
    sim::begin_session(h.sim(), {c.given, {c.given, "64"}, "sim:" + c.given, "t"});
    h.machine().read(0x66);
    sim::SessionEnd end;
    end.ended = "t";
    end.exit_known = true;
    end.exit_status = 1;
    end.stop_line = c.given;
    sim::end_session(h.sim(), end);
    TempDir dir;
    // The JSON library throws by default when it dumps a string that is not valid UTF-8. A raw
    // byte in any of the four texts would therefore fail here, before loading is tried.
    ASSERT_NO_THROW(h.sim().save(dir.path()));
    auto loaded = sim::SimMachine::load(dir.path());
    ASSERT_EQ(loaded->record().session_list().size(), 1u);
    const sim::Session& s = loaded->record().session_list()[0];
    EXPECT_EQ(s.start.program, c.kept);
    EXPECT_EQ(s.start.arguments, (std::vector<std::string>{c.kept, "64"}));
    // The four bytes of "sim:" count against the bound and move the cut, so c.kept cannot be used.
    // For 300 two-byte characters, 254 remain here instead of 256.
    EXPECT_EQ(s.start.backend, sim::cut_text("sim:" + c.given, sim::RunRecord::kMaxText));
    EXPECT_EQ(s.end.stop_line, c.kept);
    EXPECT_EQ(sim::shown_text(s.end.stop_line), c.shown);
    EXPECT_TRUE(sim::is_utf8(sim::shown_text(c.given)));
  }
  // On a terminal's line control characters are shown too, so that a told
  // name cannot move the cursor or retitle the window.
  EXPECT_EQ(sim::shown_line("qvx\x1b]0;x\x07\r\xff \xc3\xa9"),
            "qvx\\x1b]0;x\\x07\\x0d\\xff \xc3\xa9");
}

TEST(Sessions, AStoredTextThatIsNotOneOfItsFormsIsRefused) {
  SimHarness h;
  sim::begin_session(h.sim(), {"qvx", {"bad\xff"}, "sim:m", "t"});
  TempDir dir;
  h.sim().save(dir.path());
  std::ifstream in(dir.path() / "machine.json");
  const nlohmann::json saved = nlohmann::json::parse(in);
  in.close();
  // A text that is not UTF-8 is stored as an object with the key "escaped", not as a plain string,
  // so a plain string with a percent sign in it needs no decoding. The nested braces build an
  // object from one key and value pair.
  EXPECT_EQ(saved["bench"]["session_list"][0]["arguments"][0],
            nlohmann::json({{"escaped", "bad%ff"}}));
  // The four bad forms are an escape cut short, an escape without hex digits, a value that is not
  // a string, and an unknown key.
  for (const nlohmann::json& bad :
       {nlohmann::json({{"escaped", "bad%f"}}), nlohmann::json({{"escaped", "%zz"}}),
        nlohmann::json({{"escaped", 1}}), nlohmann::json({{"bytes", "ff"}})}) {
    SCOPED_TRACE(bad.dump());
    // Starting from the untouched document gives each round exactly one bad text.
    nlohmann::json doc = saved;
    doc["bench"]["session_list"][0]["arguments"][0] = bad;
    std::ofstream(dir.path() / "machine.json") << doc.dump(1);
    EXPECT_THROW(sim::SimMachine::load(dir.path()), sim::Error);
  }
}

TEST(SessionLog, WrittenOnlyWithLogOnAndBoundedBySession) {
  TempDir dir;
  SimHarness h;
  h.machine().read(0x62);  // an event: the idle data read
  std::string error;
  // With the log off the call still reports success and creates no file, so a caller must not take
  // true to mean that something was written.
  ASSERT_TRUE(sim::append_session_log(h.sim(), dir.path(), error)) << error;
  EXPECT_FALSE(fs::exists(dir.path() / "log.txt"));

  h.sim().record().set_log(true);
  ASSERT_TRUE(sim::append_session_log(h.sim(), dir.path(), error)) << error;
  std::ifstream in(dir.path() / "log.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The read took place while the log was off and still appears here, because the recorder holds
  // events whatever the setting. The header says 1, so the earlier call used up no number.
  EXPECT_EQ(text, "# session 1\n" + h.sim().recorder().log_text());
  EXPECT_NE(text.find("EC data port read while idle"), std::string::npos);
}

// ---------------------------------------------------------------- diff

struct DiffCase {
  const char* name;
  uint32_t offset;
  std::vector<std::pair<uint32_t, uint8_t>> flash_changes;  // address, value
  std::vector<std::pair<uint32_t, uint32_t>> ranges;        // first, last
  // Only the start of the map is compared, so a case may leave out the sectors after the part it
  // cares about.
  std::string map_start;
};

TEST(FlashDiff, RangesAndMap) {
  const uint32_t size = 64 * 1024;
  // The map has one character per 4 KB sector: '.' equal, 'X' different, '-' outside the image.
  // Address 0x1234 lies in sector 1, hence ".X". Changes 16 bytes apart (0x10, 0x20) join into one
  // range, and 17 apart (0x10, 0x21) stay two. At offset 0x3000 three sectors come before the
  // image, so the map starts with "---".
  const std::vector<DiffCase> cases = {
      {"equal", 0, {}, {}, "........----"},
      {"one byte", 0, {{0x1234, 0x00}}, {{0x1234, 0x1234}}, ".X......----"},
      {"near bytes are one range", 0, {{0x10, 0}, {0x20, 0}}, {{0x10, 0x20}}, "X.......----"},
      {"far bytes are two", 0, {{0x10, 0}, {0x21, 0}}, {{0x10, 0x10}, {0x21, 0x21}}, "X......."},
      {"at an offset", 0x3000, {{0x3000, 0}}, {{0x3000, 0x3000}}, "---X......."},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image(32 * 1024, 0x5A);
    std::vector<uint8_t> flash(size, 0xFF);
    std::copy(image.begin(), image.end(), flash.begin() + c.offset);
    // The changes go in after the image has been copied, otherwise the copy would overwrite them.
    for (auto [address, value] : c.flash_changes) flash[address] = value;
    const ecsim::FlashDiff diff = ecsim::diff_flash(flash.data(), size, image, c.offset);
    ASSERT_EQ(diff.ranges.size(), c.ranges.size());
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(diff.ranges[i].first, c.ranges[i].first);
      EXPECT_EQ(diff.ranges[i].last, c.ranges[i].second);
    }
    EXPECT_EQ(diff.equal(), c.ranges.empty());
    // 64 KB make 16 sectors. The map covers the whole flash, not just the 8 sectors under the
    // image.
    EXPECT_EQ(diff.map.size(), 16u);
    EXPECT_EQ(diff.map.substr(0, c.map_start.size()), c.map_start);
  }
}

TEST(FlashDiff, AnErasedSectorIsToldApartFromOneThatHoldsOtherData) {
  std::vector<uint8_t> image(3 * 4096, 0x11);
  std::vector<uint8_t> flash(4 * 4096, 0xFF);
  std::copy(image.begin(), image.begin() + 4096, flash.begin());        // sector 0 written
  std::fill(flash.begin() + 2 * 4096, flash.begin() + 3 * 4096, 0x22);  // sector 2 other data
  const ecsim::FlashDiff diff = ecsim::diff_flash(flash.data(), 4 * 4096, image, 0);
  // Sector 1 is still all 0xFF where the image holds 0x11, which gives 'e'. Sector 2 holds other
  // data and gives 'X', and sector 3 lies past the image.
  EXPECT_EQ(diff.map, ".eX-");
  // Both sectors 1 and 2 differ in all their 4096 bytes. They touch each other, so the text below
  // reports 8192 bytes in 1 range.
  EXPECT_EQ(diff.bytes_differ, 2u * 4096);
  const std::string text = ecsim::diff_text(diff, "ec.bin", 0, 3 * 4096);
  EXPECT_NE(text.find("differs: 8192 bytes in 1 range against ec.bin (12288 bytes) at 0x000000"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("0x000000  .eX-\n"), std::string::npos) << text;
}

}  // namespace
