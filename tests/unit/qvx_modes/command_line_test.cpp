// The argument walk, the mode selection and the exit values of the entry
// routine, as one table: argv -> parsed RunOptions, mode, exit value, the
// message that tells the outcome.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvx/command_line/command_line.h"
#include "qvx/command_line/number_parse.h"
#include "qvx/main/qvx_main.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"

namespace tests {
namespace {

using qvx::RunMode;
using qvx::RunOptions;
using texts::printed;
using texts::raw;

// What the stub modes saw.
struct ModeCall {
  bool called = false;
  RunMode mode = RunMode::kNone;
  RunOptions options;
};
ModeCall g_call;

template <RunMode M>
int stub_mode(qvx::QvxEnv&, const RunOptions& options) {
  g_call.called = true;
  g_call.mode = M;
  g_call.options = options;
  return 0;
}

constexpr qvx::QvxModes STUB_MODES = {stub_mode<RunMode::kFlash>,   stub_mode<RunMode::kSave>,
                                      stub_mode<RunMode::kTest>,    stub_mode<RunMode::kProtect>,
                                      stub_mode<RunMode::kVersion>, stub_mode<RunMode::kChecksum>};

std::string text_or_null(const char* text) {
  return text == nullptr ? "(null)" : text;
}

// Every field, so a flag set by mistake shows up too.
std::string describe(const RunOptions& o) {
  std::string s;
  s += "ImagePath=" + text_or_null(o.image_path) + " ImageGiven=" + std::to_string(o.image_given);
  s += " SizeK=" + std::to_string(o.size_k) + " SizeText=" + text_or_null(o.size_text);
  s +=
      " BK=" + std::to_string(o.bk) + " Mn=" + std::to_string(o.mn) + " Bp=" + std::to_string(o.bp);
  s += " PB=" + std::to_string(o.pb) + " T=" + std::to_string(o.t) + " S=" + std::to_string(o.s);
  s += " c=" + std::to_string(o.c) + " e=" + std::to_string(o.e) + " j=" + std::to_string(o.j);
  s += " k=" + std::to_string(o.k) + " BaseOffset=" + std::to_string(o.base_offset);
  s +=
      " V=" + std::to_string(o.v) + " VB=" + std::to_string(o.vb) + " VBF=" + std::to_string(o.vbf);
  s += " VC=" + std::to_string(o.vc) + " VersionOffset=" + std::to_string(o.version_offset);
  s += " VersionLength=" + std::to_string(o.version_length);
  s += " VersionText=" + text_or_null(o.version_text);
  s += " ChecksumPath=" + text_or_null(o.checksum_path);
  return s;
}

using Setup = std::function<void(RunOptions&)>;

struct WalkCase {
  std::vector<std::string> args;  // after the command name
  RunMode mode;                   // kNone: no mode ran
  int exit_value;
  std::string message;  // must be in the output ("" for a mode that ran)
  Setup expected = [](RunOptions&) {};
};

const std::string& wrong_parameter() {
  return raw("qvx.command_line.wrong_parameter");
}
const std::string& size_lost() {
  return raw("qvx.command_line.size_lost");
}
const std::string& no_mode() {
  return raw("qvx.command_line.flash_update_fail");
}

std::string missing(const char* option) {
  return printed("qvx.command_line.value_missing", option);
}
std::string not_decimal(const char* text) {
  return printed("qvx.command_line.not_a_number", text, raw("qvx.command_line.decimal").c_str());
}
std::string not_hexadecimal(const char* text) {
  return printed("qvx.command_line.not_a_number", text,
                 raw("qvx.command_line.hexadecimal").c_str());
}

// The banner line as printed.
std::string banner() {
  return printed("qvx.banner.title", raw("qvx.banner.version").c_str());
}

// The usage block, one print per line: each line begins with its line end.
std::vector<std::string> usage_lines() {
  const std::string& usage = raw("qvx.banner.usage");
  std::vector<std::string> lines;
  for (size_t at = 0; at < usage.size();) {
    const size_t next = usage.find("\n\r", at + 1);
    lines.push_back(usage.substr(at, next - at));
    at = next == std::string::npos ? usage.size() : next;
  }
  return lines;
}

// A slot without the line ends it begins and ends with.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of("\n\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of("\n\r") - first + 1);
}

std::vector<WalkCase> walk_cases() {
  return {
      {{"ec.bin", "64"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.image_path = "ec.bin", o.image_given = true, o.size_k = 64, o.size_text = "64";
       }},
      {{"ec.bin"}, RunMode::kNone, 1, size_lost()},
      {{"ec.bin", "/k"}, RunMode::kNone, 1, size_lost()},
      {{"ec.bin", "/c"}, RunMode::kNone, 1, size_lost()},
      // A file name outranks every mode; parsing ends at /V.
      {{"ec.bin", "64", "/V"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.image_path = "ec.bin", o.image_given = true, o.size_k = 64, o.size_text = "64",
         o.v = true;
       }},
      {{"/O", "1000", "ec.bin", "64"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.base_offset = 0x1000, o.image_path = "ec.bin", o.image_given = true, o.size_k = 64,
         o.size_text = "64";
       }},
      {{"ec.bin", "64", "/O", "1000", "/j"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.image_path = "ec.bin", o.image_given = true, o.size_k = 64, o.size_text = "64",
         o.base_offset = 0x1000, o.j = true;
       }},
      // /O's value must be there: an option in its place leaves it missing.
      {{"/O", "/k"}, RunMode::kNone, 1, missing("/O")},
      {{"/O", "0x1F", "/T"},
       RunMode::kTest,
       0,
       "",
       [](RunOptions& o) { o.base_offset = 0x1F, o.t = true; }},
      // A second file name replaces the first, with its size.
      {{"a.bin", "64", "b.bin", "32"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.image_path = "b.bin", o.image_given = true, o.size_k = 32, o.size_text = "32";
       }},
      {{"ec.bin", "64", "/BK", "/Mn", "/Bp", "/k", "/j", "/e"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.image_path = "ec.bin", o.image_given = true, o.size_k = 64, o.size_text = "64";
         o.bk = o.mn = o.bp = o.k = o.j = o.e = true;
       }},
      // Only the named characters count: /BKX is /BK, /jump is /j.
      {{"ec.bin", "4", "/BKX", "/jump"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.image_path = "ec.bin", o.image_given = true, o.size_k = 4, o.size_text = "4",
         o.bk = o.j = true;
       }},
      {{"/bk"}, RunMode::kNone, 1, wrong_parameter()},
      {{"/X"}, RunMode::kNone, 1, wrong_parameter()},
      {{"/"}, RunMode::kNone, 1, wrong_parameter()},
      {{"/B"}, RunMode::kNone, 1, wrong_parameter()},
      {{"/k"}, RunMode::kNone, 0, no_mode(), [](RunOptions& o) { o.k = true; }},
      {{"/S", "64"},
       RunMode::kSave,
       0,
       "",
       [](RunOptions& o) { o.s = true, o.size_k = 64, o.size_text = "64"; }},
      {{"/S", "64", "/j", "/k"},
       RunMode::kSave,
       0,
       "",
       [](RunOptions& o) { o.s = true, o.size_k = 64, o.size_text = "64", o.j = o.k = true; }},
      // An image name and /S: the flash mode; /S's value lands in size_k too.
      {{"/S", "16", "ec.bin", "64"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.s = true, o.image_path = "ec.bin", o.image_given = true, o.size_k = 64,
         o.size_text = "64";
       }},
      {{"/T"}, RunMode::kTest, 0, "", [](RunOptions& o) { o.t = true; }},
      {{"/PB", "/T"}, RunMode::kTest, 0, "", [](RunOptions& o) { o.pb = o.t = true; }},
      {{"/PB", "/j"}, RunMode::kProtect, 0, "", [](RunOptions& o) { o.pb = o.j = true; }},
      {{"/V"}, RunMode::kVersion, 0, "", [](RunOptions& o) { o.v = true; }},
      {{"/V", "2", "4"},
       RunMode::kVersion,
       0,
       "",
       [](RunOptions& o) { o.v = true, o.version_offset = 2, o.version_length = 4; }},
      {{"/V", "1A", "10", "/k"},
       RunMode::kVersion,
       0,
       "",
       [](RunOptions& o) { o.v = true, o.version_offset = 0x1A, o.version_length = 10; }},
      {{"/VB"}, RunMode::kVersion, 0, "", [](RunOptions& o) { o.v = o.vb = true; }},
      {{"/VB", "04A"},
       RunMode::kVersion,
       0,
       "",
       [](RunOptions& o) { o.v = o.vb = true, o.version_text = "04A"; }},
      {{"/VBF", "ec.bin"},
       RunMode::kVersion,
       0,
       "",
       [](RunOptions& o) { o.v = o.vb = o.vbf = true, o.image_path = "ec.bin"; }},
      {{"/VC", "/X"}, RunMode::kVersion, 0, "", [](RunOptions& o) { o.v = o.vc = true; }},
      // Parsing ends at /V: a wrong option after it is never judged.
      {{"/k", "/Vx", "/X", "/Y"},
       RunMode::kVersion,
       0,
       "",
       [](RunOptions& o) { o.k = o.v = true; }},
      {{"/c", "ec.bin"},
       RunMode::kChecksum,
       0,
       "",
       [](RunOptions& o) { o.c = true, o.checksum_path = "ec.bin"; }},
      // The checksum file is always the second argument.
      {{"/k", "/c", "ec.bin"},
       RunMode::kChecksum,
       0,
       "",
       [](RunOptions& o) { o.k = o.c = true, o.checksum_path = "/c"; }},
      // Options that need a value, given last.
      {{"/S"}, RunMode::kNone, 1, missing("/S")},
      {{"ec.bin", "64", "/O"}, RunMode::kNone, 1, missing("/O")},
      {{"/V", "2"}, RunMode::kNone, 1, missing("/V")},
      {{"/VBF"}, RunMode::kNone, 1, missing("/VBF")},
      {{"/c"}, RunMode::kNone, 1, missing("/c")},
      {{"/k", "/c"}, RunMode::kNone, 1, missing("/c")},
      // Every number must be wholly digits of its base: taken on trust, "zz"
      // was offset 0 and "abc" skipped the size check.
      {{"ec.bin", "6R", "x"}, RunMode::kNone, 1, not_decimal("6R")},
      {{"ec.bin", "abc"}, RunMode::kNone, 1, not_decimal("abc")},
      {{"ec.bin", " +64KB"}, RunMode::kNone, 1, not_decimal(" +64KB")},
      {{"ec.bin", "64", "/O", "zz"}, RunMode::kNone, 1, not_hexadecimal("zz")},
      {{"ec.bin", "64", "/O", "1000h"}, RunMode::kNone, 1, not_hexadecimal("1000h")},
      {{"ec.bin", "64", "/O", ""}, RunMode::kNone, 1, not_hexadecimal("")},
      {{"/O", "1R", "x"}, RunMode::kNone, 1, not_hexadecimal("1R")},
      {{"/S", "abc"}, RunMode::kNone, 1, not_decimal("abc")},
      {{"/S", "0x40"}, RunMode::kNone, 1, not_decimal("0x40")},
      {{"/V", "2", "4x"}, RunMode::kNone, 1, not_decimal("4x")},
      {{"/V", "g", "4"}, RunMode::kNone, 1, not_hexadecimal("g")},
      // A sign is part of a number; the modes judge the range. A value
      // beyond 32 bits saturates.
      {{"/S", "-1"},
       RunMode::kSave,
       0,
       "",
       [](RunOptions& o) { o.s = true, o.size_k = -1, o.size_text = "-1"; }},
      {{"ec.bin", "64", "/O", "-1000"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.image_path = "ec.bin", o.image_given = true, o.size_k = 64, o.size_text = "64",
         o.base_offset = -0x1000;
       }},
      {{"ec.bin", "64", "/O", "FFFFFFFFFFFF"},
       RunMode::kFlash,
       0,
       "",
       [](RunOptions& o) {
         o.image_path = "ec.bin", o.image_given = true, o.size_k = 64, o.size_text = "64",
         o.base_offset = 0xFFFFFFFFFFFF;
       }},
      {{"/S", "99999999999"},
       RunMode::kSave,
       0,
       "",
       [](RunOptions& o) { o.s = true, o.size_k = INT32_MAX, o.size_text = "99999999999"; }},
  };
}

TEST(CommandLine, EveryWalkCase) {
  const auto cases = walk_cases();
  for (const WalkCase& c : cases) {
    std::vector<std::string> words = {"qvx"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const auto& w : c.args) line += w + " ";
    SCOPED_TRACE("qvx " + line);

    DecodingBus bus;
    StepClock clock;
    TestEnv t(bus, clock);
    Argv argv(words);
    g_call = ModeCall{};
    const int exit_value = qvx::qvx_main(t.env, argv.argc(), argv.argv(), STUB_MODES);

    EXPECT_EQ(exit_value, c.exit_value);
    EXPECT_EQ(g_call.called, c.mode != RunMode::kNone);
    if (c.mode != RunMode::kNone) {
      EXPECT_EQ(g_call.mode, c.mode);
      RunOptions expected;
      c.expected(expected);
      EXPECT_EQ(describe(g_call.options), describe(expected));
      EXPECT_EQ(t.console.output(), "");
    } else {
      EXPECT_NE(t.console.output().find(c.message), std::string::npos) << t.console.output();
    }
    // Usage precedes "Wrong Parameter!" and nothing else.
    const bool usage =
        t.console.output().find(trimmed(raw("qvx.banner.usage_head"))) != std::string::npos;
    EXPECT_EQ(usage, c.message == wrong_parameter());
  }
}

TEST(CommandLine, NoMessageBeforeTheWrongParameterButTheUsage) {
  DecodingBus bus;
  StepClock clock;
  TestEnv t(bus, clock);
  Argv argv({"qvx", "/X"});
  EXPECT_EQ(qvx::qvx_main(t.env, argv.argc(), argv.argv(), STUB_MODES), 1);
  const std::string out = t.console.output();
  EXPECT_EQ(out, banner() + raw("qvx.banner.usage") + wrong_parameter());
}

// Only argv[1] .. argv[255] are looked at.
TEST(CommandLine, TheWalkStopsAfter255Arguments) {
  std::vector<std::string> words = {"qvx"};
  for (int i = 0; i < 255; ++i) words.push_back("/k");
  words.push_back("/X");  // argv[256]: never examined
  DecodingBus bus;
  StepClock clock;
  TestEnv t(bus, clock);
  Argv argv(words);
  g_call = ModeCall{};
  EXPECT_EQ(qvx::qvx_main(t.env, argv.argc(), argv.argv(), STUB_MODES), 0);
  EXPECT_NE(t.console.output().find(no_mode()), std::string::npos);

  words[255] = "/X";  // argv[255] is still examined
  Argv last(words);
  TestEnv t2(bus, clock);
  EXPECT_EQ(qvx::qvx_main(t2.env, last.argc(), last.argv(), STUB_MODES), 1);
  EXPECT_NE(t2.console.output().find(wrong_parameter()), std::string::npos);
}

TEST(CommandLine, NoArgumentsShowsUsageWithoutTouchingAPort) {
  DecodingBus bus;
  StepClock clock;
  TestEnv t(bus, clock);
  Argv argv({"qvx"});
  EXPECT_EQ(qvx::qvx_main(t.env, argv.argc(), argv.argv(), STUB_MODES), 0);
  EXPECT_TRUE(bus.accesses.empty());
  const auto& events = t.console.events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, tests::ConsoleEvent::Kind::kClear);
  EXPECT_EQ(events[1].kind, tests::ConsoleEvent::Kind::kCursor);
  // Banner, then the 24 usage lines, each one print of its own.
  std::vector<std::string> texts;
  for (const auto& e : events) {
    if (e.kind == tests::ConsoleEvent::Kind::kWide) texts.push_back(e.text);
  }
  std::vector<std::string> expected = {banner()};
  for (const std::string& line : usage_lines()) expected.push_back(line);
  ASSERT_EQ(expected.size(), 25u);
  EXPECT_EQ(expected[1], raw("qvx.banner.usage_head"));
  EXPECT_EQ(texts, expected);
}

// The decode check comes before any argument is judged.
TEST(CommandLine, ChannelThatReadsFFStopsEveryCommandLine) {
  const std::vector<std::vector<std::string>> lines = {{"/X"}, {"ec.bin", "64"}, {"/S"}, {"/k"}};
  for (const uint16_t dead_port : {0x66, 0x62}) {
    for (const auto& args : lines) {
      DecodingBus bus;
      if (dead_port == 0x66) bus.ec_status = 0xFF;
      if (dead_port == 0x62) bus.ec_data = 0xFF;
      StepClock clock;
      TestEnv t(bus, clock);
      std::vector<std::string> words = {"qvx"};
      words.insert(words.end(), args.begin(), args.end());
      Argv argv(words);
      g_call = ModeCall{};
      EXPECT_EQ(qvx::qvx_main(t.env, argv.argc(), argv.argv(), STUB_MODES), 1);
      EXPECT_FALSE(g_call.called);
      EXPECT_EQ(t.console.output(), printed("qvx.command_line.ports_not_decoded", 0x66, 0x62));
    }
  }
}

struct NumberCase {
  const char* text;
  int base;
  int64_t value;
};

TEST(NumberParse, ReadsAsStrtolDoes) {
  const NumberCase cases[] = {
      {"64", 10, 64},
      {"  -12x", 10, -12},
      {"+7", 10, 7},
      {"", 10, 0},
      {"abc", 10, 0},
      {"1000", 16, 0x1000},
      {"0x1F", 16, 0x1F},
      {"0X1f", 16, 0x1F},
      {"0x", 16, 0},
      {"0xg", 16, 0},
      {"ff", 16, 255},
      {"-0x10", 16, -16},
      {"0x1F", 10, 0},
      {"99999999999999999999", 10, INT64_MAX},
      {"-99999999999999999999", 10, INT64_MIN},
      {"-9223372036854775808", 10, INT64_MIN},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(qvx::parse_number(c.text, c.base), c.value) << c.text << " base " << c.base;
  }
  EXPECT_EQ(qvx::parse_number32("-99999999999", 10), INT32_MIN);
}

TEST(NumberParse, WholeNumbersOnly) {
  for (const NumberCase& c :
       {NumberCase{"64", 10, 1}, NumberCase{"-1", 10, 1}, NumberCase{"+7", 10, 1},
        NumberCase{"0x1F", 16, 1}, NumberCase{"ffFF", 16, 1}, NumberCase{"", 10, 0},
        NumberCase{"-", 10, 0}, NumberCase{"0x", 16, 0}, NumberCase{" 64", 10, 0},
        NumberCase{"64 ", 10, 0}, NumberCase{"12a", 10, 0}, NumberCase{"0x1F", 10, 0},
        NumberCase{"zz", 16, 0}, NumberCase{"1-2", 10, 0}}) {
    EXPECT_EQ(qvx::is_whole_number(c.text, c.base), c.value == 1) << c.text << " base " << c.base;
  }
  EXPECT_FALSE(qvx::is_whole_number(nullptr, 10));
  EXPECT_EQ(qvx::parse_number32("2097120", 10), 2097120);
}

}  // namespace
}  // namespace tests
