// The host console: UTF-16 to UTF-8, ANSI rendering of attributes, cursor
// and clear screen, and colour only where asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdio.h>
#include <vector>

#include <string>
#include <string_view>

#include "platform/host/console/ansi_sequences.h"
#include "platform/host/console/stdout_console.h"
#include "platform/host/console/stop_line.h"

namespace tests {

using namespace platform::host;
namespace {

// Runs `draw` on a console writing to a memory stream and returns the bytes.
template <typename Draw>
std::string render(ConsoleOptions options, Draw draw) {
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  {
    StdoutConsole console(options, stream);
    draw(console);
  }
  fclose(stream);
  std::string out(data, size);
  free(data);
  return out;
}

// Wide text as a terminal receives it: each piece one write, no colours.
std::string decode(std::vector<std::u16string_view> pieces) {
  return render({AnsiMode::never, AnsiMode::always}, [&](StdoutConsole& c) {
    for (std::u16string_view piece : pieces) c.write_wide(piece.data(), piece.size());
  });
}
std::string decode(std::u16string_view text) {
  return decode(std::vector<std::u16string_view>{text});
}

TEST(WideText, ConvertsEveryRange) {
  EXPECT_EQ(decode(u"Flash OK\r\n"), "Flash OK\r\n");
  EXPECT_EQ(decode(u"\u00e9"), "\xc3\xa9");
  EXPECT_EQ(decode(u"\u2588\u2588"), "\xe2\x96\x88\xe2\x96\x88");  // progress bar blocks
  EXPECT_EQ(decode(u"\U0001F600"), "\xf0\x9f\x98\x80");
  EXPECT_EQ(decode(std::u16string_view(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(WideText, UnpairedSurrogatesBecomeReplacementCharacters) {
  const std::string rep = "\xef\xbf\xbd";
  EXPECT_EQ(decode(u"x\xDC00y"), "x" + rep + "y");  // lone low
  EXPECT_EQ(decode(u"x\xD800y"), "x" + rep + "y");  // high without low
  EXPECT_EQ(decode(u"\xD800\xD800\xDC00"), rep + "\xf0\x90\x80\x80");
  EXPECT_EQ(decode(u"\xD83D"), rep);  // high at the very end
  // Narrow text after a high surrogate ends the pair that never came.
  EXPECT_EQ(render({AnsiMode::never, AnsiMode::always},
                   [](StdoutConsole& c) {
                     c.write_wide(u"\xD83D", 1);
                     c.write_text("z", 1);
                   }),
            rep + "z");
}

TEST(WideText, SurrogatePairSplitAcrossWrites) {
  const char16_t high[] = {0xD83D}, low[] = {0xDE00};
  EXPECT_EQ(decode({std::u16string_view(high, 1), std::u16string_view(low, 1)}),
            "\xf0\x9f\x98\x80");
}

TEST(AnsiSequences, AttributesOfTheProgramsAndUefiColours) {
  struct Case {
    uint8_t attribute;
    const char* ansi;
  };
  const Case cases[] = {
      {0x0A, "\x1b[0;92m"},     // light green
      {0x0C, "\x1b[0;91m"},     // light red
      {0x0F, "\x1b[0;97m"},     // bright white
      {0x07, "\x1b[0m"},        // the default of both consoles
      {0x01, "\x1b[0;34m"},     // blue
      {0x0E, "\x1b[0;93m"},     // yellow
      {0x08, "\x1b[0;90m"},     // dark grey
      {0x1F, "\x1b[0;97;44m"},  // white on blue
      {0x4E, "\x1b[0;93;41m"},  // yellow on red
      {0x70, "\x1b[0;30;47m"},  // black on light grey
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    EXPECT_EQ(ansi_attribute(c.attribute), c.ansi);
  }
  EXPECT_EQ(ansi_cursor(0, 0), "\x1b[1;1H");
  EXPECT_EQ(ansi_cursor(79, 24), "\x1b[25;80H");
  EXPECT_EQ(ansi_clear_screen(), "\x1b[2J\x1b[H");
}

void draw_sample(StdoutConsole& c) {
  c.clear_screen();
  c.set_attribute(0x0C);
  c.write_text("Error\n", 6);
  c.set_cursor(2, 3);
  c.write_wide(u"\u2588 50%", 5);
}

TEST(StdoutConsole, PipedOutputIsPlainText) {
  // A memory stream is no terminal: no escape sequence at all; what is drawn
  // at a cursor position starts a line of its own.
  EXPECT_EQ(render({}, draw_sample), "Error\n\xe2\x96\x88 50%");
  EXPECT_EQ(render({},
                   [](StdoutConsole& c) {
                     c.write_text("title", 5);
                     c.set_cursor(0, 5);
                     c.write_text("row", 3);
                   }),
            "title\nrow");
}

TEST(StdoutConsole, PlainProgressLinesBecomeLines) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::string plain;
  };
  const std::vector<Case> cases = {
      // The Windows tool ends each progress line with '\r', the last "\r\n".
      {"ended by \\r",
       {"Erase 0%\r", "Erase 50%\r", "Erase 100%\r\n", "Done"},
       "Erase 0%\nErase 50%\nErase 100%\nDone"},
      // The UEFI tool starts each with '\r'.
      {"started by \\r",
       {"head\n", "\rA 0%", "\rA 5%", "\rA 100%", "\n"},
       "head\nA 0%\nA 5%\nA 100%\n"},
      {"\\n\\r is one line end", {"Init\n\r", "SPI\r\n"}, "Init\nSPI\n"},
      {"\\r\\n split across writes", {"x\r", "\ny"}, "x\ny"},
      {"a last progress line still ends", {"Verify 100%\r"}, "Verify 100%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render({},
                     [&](StdoutConsole& console) {
                       for (const std::string& w : c.writes) console.write_text(w.data(), w.size());
                     }),
              c.plain);
    // On a terminal the text goes out untouched.
    std::string all;
    for (const std::string& w : c.writes) all += w;
    EXPECT_EQ(render({AnsiMode::never, AnsiMode::always},
                     [&](StdoutConsole& console) {
                       for (const std::string& w : c.writes) console.write_text(w.data(), w.size());
                     }),
              all);
  }
}

TEST(StdoutConsole, NoColorMakesATerminalPlain) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  unsetenv("NO_COLOR");
  EXPECT_TRUE(terminal_output(terminal));
  setenv("NO_COLOR", "", 1);  // empty: not set
  EXPECT_TRUE(terminal_output(terminal));
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(terminal_output(terminal));
  {
    StdoutConsole console({}, terminal);
    console.set_attribute(0x0C);
    console.write_text("a\rb", 3);
  }
  unsetenv("NO_COLOR");
  // The terminal hands the bytes over in pieces when the machine is busy:
  // read until the whole text is there or nothing more comes for a second.
  std::string got;
  pollfd ready{master, POLLIN, 0};
  while (got.size() < 4 && poll(&ready, 1, 1000) > 0) {
    char buffer[64];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  fclose(terminal);
  close(master);
  // The terminal's own line discipline turns "\n" into "\r\n".
  EXPECT_EQ(got, "a\r\nb");
}

TEST(StdoutConsole, ModesCanForceOrSuppressSequences) {
  EXPECT_EQ(render({AnsiMode::always, AnsiMode::always}, draw_sample),
            "\x1b[2J\x1b[H\x1b[0;91mError\n\x1b[4;3H\xe2\x96\x88 50%\x1b[0m");
  EXPECT_EQ(render({AnsiMode::never, AnsiMode::never}, draw_sample), "Error\n\xe2\x96\x88 50%");
  // Colours set back to the default need no reset at the end.
  EXPECT_EQ(render({AnsiMode::always, AnsiMode::never},
                   [](StdoutConsole& c) {
                     c.set_attribute(0x0A);
                     c.set_attribute(0x07);
                   }),
            "\x1b[0;92m\x1b[0m");
}

}  // namespace
}  // namespace tests

namespace tests {
namespace {

// The stop line: the last failure line the console wrote, whatever it draws.
TEST(StopLine, TheLastLineInRedOrWithAFailureWordIsKept) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, std::string>> lines;  // attribute, text
    const char* stop;
  };
  const std::vector<Case> cases = {
      {"nothing failed", {{0x07, "Programing OK.\n"}, {0x0A, "Updata EC Flash Successful\n"}}, ""},
      {"red",
       {{0x0C, "Init Fail, the driver is missing\r\n"}, {0x07, "Press a key\n"}},
       "Init Fail, the driver is missing"},
      {"red without a failure word", {{0x0C, "SSID mismatch 1234\n"}}, "SSID mismatch 1234"},
      {"a failure word, no colour",
       {{0x07, "  Verify...  : \xE2\x96\x88\xE2\x96\x88[9123]=7f  -- Verify Fail. \n"},
        {0x07, "done\n"}},
       "Verify... : [9123]=7f -- Verify Fail."},
      {"the last of two",
       {{0x07, "EC ACK Fail.\n"}, {0x07, "Wrong Parameter!\n"}},
       "Wrong Parameter!"},
      {"a last line without its end", {{0x07, "\n\rFile Open Fail!"}}, "File Open Fail!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget_stop_line();
    render({AnsiMode::never, AnsiMode::never}, [&](StdoutConsole& console) {
      for (const auto& [attribute, text] : c.lines) {
        console.set_attribute(attribute);
        console.write_text(text.data(), text.size());
      }
    });
    EXPECT_EQ(stop_line(), c.stop);
  }
  forget_stop_line();
}

// A run that keeps its own account names its stop line itself: its reason,
// when the run did not do its job, whatever the console's lines were.
TEST(StopLine, AWatchedRunsReasonComesFirst) {
  forget_stop_line();
  render({AnsiMode::never, AnsiMode::never}, [&](StdoutConsole& console) {
    const std::string line = "EC ACK Fail.\n";
    console.write_text(line.data(), line.size());
  });
  ec::RunResult result;
  watch_run_result(&result);
  EXPECT_EQ(stop_line(), "EC ACK Fail.") << "no outcome yet: the console's line";
  result.set_reason("SPI flash stayed busy for 10 s while erasing sector 0x0");
  result.conclude(ec::RunOutcome::stopped);
  EXPECT_EQ(stop_line(), "SPI flash stayed busy for 10 s while erasing sector 0x0");
  ec::RunResult flashed;
  flashed.set_reason("not a stop");
  flashed.conclude(ec::RunOutcome::flashed);
  watch_run_result(&flashed);
  EXPECT_EQ(stop_line(), "EC ACK Fail.") << "a run that did its job names no reason";
  watch_run_result(nullptr);
  forget_stop_line();
}

}  // namespace
}  // namespace tests
