// The settings reader: file texts against the maps they must give.
#include "trellictool/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <map>
#include <sstream>
#include <string>

#include "scratch_dir.h"

namespace {

using Map = std::map<std::string, std::string>;
using tests::ScratchDir;
using trellictool::Config;

// Each call writes its own file in a new scratch directory, so cases can't see one another's text.
// The map comes back by value because the Config is a temporary that is gone once the return
// statement ends.
Map load_text(const std::string& text, const std::string& delimiter = "=",
              const std::string& comment = "#") {
  ScratchDir dir;
  const std::string file = dir.write("settings.ini", text);
  return Config(file, delimiter, comment).contents();
}

// The name becomes the last part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
struct LoadCase {
  const char* name;
  std::string text;
  Map expected;
};

// Its tests run under the suite name Texts/ConfigLoad. The plain TESTs called ConfigLoad further
// down form a separate suite without this fixture, so a filter of ConfigLoad.* leaves the table
// out.
class ConfigLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ConfigLoad, GivesTheExpectedMap) {
  EXPECT_EQ(load_text(GetParam().text), GetParam().expected);
}

// Two rules meet in the comment rows. A line that is blank as written ends the value, but one that
// is blank only once its comment is cut does not. So "A=one", "   # note", "two" gives "one
// \ntwo": the three spaces are joined on with no line feed of their own, then "two" is added after
// one. Trimming touches the two ends of the joined value, which is why the inner spaces stay.
const LoadCase kLoadCases[] = {
    {"Empty", "", {}},
    {"NoDelimiterAnywhere", "just text\nmore text\n", {}},
    {"ThreeKeys",
     "FILE=ec.bin\nSSID=1234\nShutDown=0\n",
     {{"FILE", "ec.bin"}, {"SSID", "1234"}, {"ShutDown", "0"}}},
    {"SpacesAndTabsAroundEverything",
     " \tFILE \t=\t my image.bin \t\n",
     {{"FILE", "my image.bin"}}},
    {"FurtherDelimiterStaysInValue", "A=b=c==\n", {{"A", "b=c=="}}},
    {"CommentCutsValue", "FILE=ec.bin # the image\n", {{"FILE", "ec.bin"}}},
    {"CommentInsideValueLosesTheRest", "FILE=ec#1.bin\n", {{"FILE", "ec"}}},
    {"CommentBeforeDelimiterDropsLine", "# FILE=ec.bin\nSSID=1\n", {{"SSID", "1"}}},
    {"DuplicateKeyKeepsLast", "A=1\nB=2\nA=3\n", {{"A", "3"}, {"B", "2"}}},
    {"EmptyKeyAndEmptyValue", "=v\nK=\n", {{"", "v"}, {"K", ""}}},
    {"KeysAreCaseSensitive", "shutdown=1\nShutDown=0\n", {{"ShutDown", "0"}, {"shutdown", "1"}}},
    {"ContinuationJoinsWithLineFeedKeepingLeadingSpaces",
     "A=one\n  two\nthree\nB=x\n",
     {{"A", "one\n  two\nthree"}, {"B", "x"}}},
    {"BlankLineEndsValue", "A=one\n\nstray\nB=x\n", {{"A", "one"}, {"B", "x"}}},
    {"WhitespaceOnlyLineEndsValue", "A=one\n \t \nstray\n", {{"A", "one"}}},
    {"CommentOnlyLineDoesNotEndValue", "A=one\n# note\ntwo\n", {{"A", "one\ntwo"}}},
    {"SpacesBeforeCommentJoinWithoutLineFeed", "A=one\n   # note\ntwo\n", {{"A", "one   \ntwo"}}},
    {"LineWithDelimiterEndsValueAndStartsNext",
     "A=one\nB=two\nthree\n",
     {{"A", "one"}, {"B", "two\nthree"}}},
    {"CommentedKeyLineInsideContinuationIsSkipped",
     "A=one\n#B=two\nthree\n",
     {{"A", "one\nthree"}}},
    {"LastKeyLineWithoutLineFeed", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
    {"LastContinuationWithoutLineFeedJoinsOnce", "A=one\ntwo", {{"A", "one\ntwo"}}},
    {"LastContinuationWithLineFeedJoinsOnce", "A=one\ntwo\n", {{"A", "one\ntwo"}}},
    {"CrLfLikeLf", "A=one\r\n  two\r\n\r\nB = x \r\n", {{"A", "one\n  two"}, {"B", "x"}}},
    {"LoneCrIsKeptInside", "A=x\ry\n", {{"A", "x\ry"}}},
    {"OnlySixWhitespaceBytesAreTrimmed",
     "A=\xA0v\xA0\n B\v=\f1\r\n",
     {{"A", "\xA0v\xA0"}, {"B", "1"}}},
};

INSTANTIATE_TEST_SUITE_P(Texts, ConfigLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigLoad, CrLfFileGivesTheSameMapAsLfFile) {
  // Holds a key line, a continuation, a comment and a blank line, so that the carriage return is
  // met in every kind of line the reader treats differently.
  const std::string lf = "FILE = a b.bin\nSSID=0x1234\n  more\n# c\n\nShutDown=1\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(load_text(crlf), load_text(lf));
}

TEST(ConfigLoad, DelimiterAndCommentOfAnyLength) {
  // The first ":=" splits the line and the second stays in the value. "//" cuts the first line
  // after "c ", which is then trimmed, and leaves nothing of the second line before its delimiter.
  EXPECT_EQ(load_text("a := b := c // d\n// e := f\n", ":=", "//"), (Map{{"a", "b := c"}}));
}

TEST(ConfigLoad, KeysSortBytewiseAsUnsigned) {
  // The values number the keys in reverse of the wanted order, so joining them spells it out.
  // Comparing bytes as signed would put 0xC3 first and give "1432".
  const Map map = load_text("\xC3\xA9=1\nz=2\nab=3\na=4\n");
  std::string order;
  for (const auto& [key, value] : map) order += value;
  EXPECT_EQ(order, "4321");  // "a" < "ab" < "z" < 0xC3...
}

TEST(ConfigLoad, LoadStreamAddsToExistingContents) {
  ScratchDir dir;
  Config config(dir.write("c.ini", "A=1\n"), "=", "#");
  // "A=3" has no line feed at its end and must still replace the A loaded from the file.
  std::istringstream more("B=2\nA=3");
  load_stream(more, config);
  EXPECT_EQ(config.contents(), (Map{{"A", "3"}, {"B", "2"}}));
}

TEST(ConfigErrors, MissingFileThrowsFileNotFoundWithTheName) {
  ScratchDir dir;
  const std::string missing = dir.file("absent.ini");
  try {
    Config config(missing, "=", "#");
    FAIL() << "no exception";
  } catch (const Config::File_not_found& error) {
    EXPECT_EQ(error.filename, missing);
  }
}

// Settings come only from a regular file no longer than a settings file
// can be: a device that never ends, a FIFO no one writes (which would hold
// the open for ever), a folder or an overlong file is a file not found, at
// once; a file at the bound still loads.
TEST(ConfigErrors, WhatIsNotASettingsFileIsNotFound) {
  ScratchDir dir;
  const std::string fifo = dir.file("fifo.ini");
  // Must stop the test on failure: a FIFO that was not created would also be reported as not
  // found, and the check would pass for the wrong reason.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = dir.file("zero.ini");
  std::filesystem::create_symlink("/dev/zero", zero);
  // "K=v\n" is 4 bytes, so the padding brings the text to exactly kMaxBytes, and one more "#" puts
  // it past the bound. The padding is a comment, so it adds nothing to the value of K.
  const std::string at_bound = "K=v\n" + std::string(Config::kMaxBytes - 4, '#');
  const std::string past = dir.write("past.ini", at_bound + "#");
  for (const std::string& file : {fifo, zero, dir.path().string(), past}) {
    SCOPED_TRACE(file);
    try {
      Config config(file, "=", "#");
      FAIL() << "no exception";
    } catch (const Config::File_not_found& error) {
      EXPECT_EQ(error.filename, file);
    }
  }
  EXPECT_EQ(Config(dir.write("bound.ini", at_bound), "=", "#").contents(), (Map{{"K", "v"}}));
}

TEST(ConfigErrors, MissingKeyThrowsKeyNotFoundWithTheKey) {
  ScratchDir dir;
  const Config config(dir.write("c.ini", "ShutDown=1\n"), "=", "#");
  for (const char* key : {"FILE", "shutdown", "SHUTDOWN"}) {
    try {
      (void)config.read_text(key);
      FAIL() << key;
    } catch (const Config::Key_not_found& error) {
      EXPECT_EQ(error.key, key);
    }
    // A missing key throws here too; the fallback to 0 is for a key whose value is not a number.
    EXPECT_THROW((void)config.read_int(key), Config::Key_not_found);
  }
  EXPECT_EQ(config.read_int("ShutDown"), 1);
}

TEST(ConfigReadText, ReturnsValueAsStored) {
  ScratchDir dir;
  // The spaces after "=" and the last line feed go, while the space before the inner line feed and
  // the two after it stay.
  const Config config(dir.write("c.ini", "FILE =  dir one/ec image.bin \n  part two\n"), "=", "#");
  EXPECT_EQ(config.read_text("FILE"), "dir one/ec image.bin \n  part two");
}

struct IntCase {
  const char* value;
  int expected;
};

// Reading stops at the first character that can't continue a decimal number, so "0x10" gives 0
// from its leading zero. No digits at all gives 0, and a number out of range gives the nearest int
// limit. "1\n2" reaches the file as a key line and a continuation, and the line feed in the joined
// value ends the number at 1.
TEST(ConfigReadInt, ConvertsLikeFormattedDecimalExtraction) {
  const IntCase cases[] = {
      {"0", 0},
      {"1", 1},
      {"42", 42},
      {"-1", -1},
      {"+7", 7},
      {"-25", -25},
      {"12abc", 12},
      {"3 4", 3},
      {"abc", 0},
      {"0x10", 0},
      {"", 0},
      {"   ", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483649", -2147483647 - 1},
      {"99999999999999999999", 2147483647},
      {"1\n2", 1},
      {"-", 0},
  };
  for (const IntCase& c : cases) {
    ScratchDir dir;
    const Config config(dir.write("c.ini", std::string("N=") + c.value + "\n"), "=", "#");
    EXPECT_EQ(config.read_int("N"), c.expected) << "value \"" << c.value << "\"";
  }
}

// The NUL row passes its length because a plain literal would end at the first NUL and become an
// empty string.
TEST(ConfigTrim, RemovesExactlyTheSixWhitespaceBytes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {" \n\t\v\r\f", ""},
      {" \n\t\v\r\fa b\f\r\v\t\n ", "a b"},
      {"\xA0x\xA0", "\xA0x\xA0"},
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    Config::trim(text);
    EXPECT_EQ(text, c.out);
  }
}

}  // namespace
