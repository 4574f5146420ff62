// The shared formatter: narrow output must match the C library's printf for
// every form the programs use; wide output follows the UEFI print rules.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ec/format.h"
#include "support/recording_console.h"

namespace {

using tests::RecordingConsole;

// Checks the formatter's narrow output against the C library and its wide output against literal
// strings. Narrow cases send the same arguments through format_narrow and vsnprintf, so their
// expected text needs no upkeep here. Wide cases need literals because their rules differ from
// printf's. The last tests send text through print and wprint to a recording console, which keeps
// each call's text as an event.
std::string narrow(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  ec::format_narrow(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string reference(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The capacity passed on is 512 char16_t units, not bytes. Arguments travel as C varargs, so their
// width must fit the format: the 64-bit values for %r and %lx carry an ull suffix.
std::u16string wide(const char16_t* format, ...) {
  char16_t buffer[512];
  va_list args;
  va_start(args, format);
  ec::format_wide(buffer, 512, format, args);
  va_end(args);
  return buffer;
}

// The arguments are expanded twice, once per formatter, so they must have no side effects.
#define EXPECT_LIKE_PRINTF(...) EXPECT_EQ(narrow(__VA_ARGS__), reference(__VA_ARGS__))

TEST(NarrowFormat, MatchesPrintfForTheFormsInUse) {
  EXPECT_LIKE_PRINTF("SPI ID:%02x %0x %0x \r\n", 0x0C, 0x05, 0x0A);
  EXPECT_LIKE_PRINTF("SPI ID:%02x %0x %0x \r\n", 0xEF, 0x40, 0x14);
  EXPECT_LIKE_PRINTF("EC Erase External_Flash ............%d%%\r", 95);
  EXPECT_LIKE_PRINTF("OneData = %02x --- writeBuff=%02x \r\n", 0x00, 0xFF);
  EXPECT_LIKE_PRINTF("\n\rChip ID : 0x%02X\n\r", 0x8528);
  EXPECT_LIKE_PRINTF("\n\rPlease check 0x%x/0x%x are decode and try again!\n\n", 0x66, 0x62);
  EXPECT_LIKE_PRINTF("%04X", 0x126);
  EXPECT_LIKE_PRINTF("[%5d|%-5d|%05d|%+d|% d]", 42, 42, -42, 7, 7);
  EXPECT_LIKE_PRINTF("[%ld|%lld|%lu|%llx|%zu]", -5L, -1234567890123LL, 99UL, 0xABCDEF012345ULL,
                     static_cast<size_t>(77));
  EXPECT_LIKE_PRINTF("[%s|%10s|%-10s|%.2s]", "abc", "abc", "abc", "abc");
  EXPECT_LIKE_PRINTF("[%c%c|%3c]", 'o', 'k', 'x');
  EXPECT_LIKE_PRINTF("[%#x|%#X|%#o|%o]", 255, 255, 8, 8);
  // The length modifiers narrow the value before printing: 0x1FF becomes ff and 0x1FFFF becomes
  // ffff.
  EXPECT_LIKE_PRINTF("[%hhx|%hx]", 0x1FF, 0x1FFFF);
  // Precision sets the minimum number of digits: 5 prints as 005, while zero with precision 0
  // prints nothing.
  EXPECT_LIKE_PRINTF("[%.3d|%.0d|%8.3x]", 5, 0, 0x1F);
  EXPECT_LIKE_PRINTF("[%*d|%-*d]", 6, 1, 6, 2);
  // The smallest int is written as a subtraction because 2147483648 does not fit in an int
  // literal.
  EXPECT_LIKE_PRINTF("[%d|%d]", -2147483647 - 1, 2147483647);
}

TEST(NarrowFormat, CutsAtCapacityAndReportsFullLength) {
  char buffer[8];
  // The result counts the ten characters the full text needs, without the terminator, while the
  // buffer holds seven and the terminator.
  size_t n = ec::snformat(buffer, sizeof buffer, "%s", "0123456789");
  EXPECT_EQ(n, 10u);
  EXPECT_STREQ(buffer, "0123456");
}

TEST(WideFormat, FollowsTheUefiPrintConventions) {
  EXPECT_EQ(wide(u"Usage: %s <BinFileName>\n", u"TrellicToolUefi.efi"),
            u"Usage: TrellicToolUefi.efi <BinFileName>\n");
  EXPECT_EQ(wide(u"\rEC Erase External Flash ................ %3d%%", 4),
            u"\rEC Erase External Flash ................   4%");
  // The top bit marks a UEFI error status and the low bits select its name, here 9.
  EXPECT_EQ(wide(u"Read BIN File Fail: %r\n", 0x8000000000000009ull),
            u"Read BIN File Fail: Out of Resources\n");
  EXPECT_EQ(wide(u"[%r|%r|%r]", 0ull, 0x8000000000000012ull, 0x800000000000000Eull),
            u"[Success|Time out|Not Found]");
  EXPECT_EQ(wide(u" Device ID        : %x %x %x %x ", 0xEF, 0x40, 0x14, 0),
            u" Device ID        : ef 40 14 0 ");
  EXPECT_EQ(wide(u"[%c%c]", 0x2588, u'A'), u"[\u2588A]");
  EXPECT_EQ(wide(u"[%a]", "narrow \xE2\x96\x88"), u"[narrow \u2588]");
  // %4X pads with zeros here and gives 00AB, where C's printf would pad with spaces.
  EXPECT_EQ(wide(u"[%X|%4X|%lx|%d|%ld]", 0xABu, 0xABu, 0x123456789ull, -3, -5000000000ll),
            u"[AB|00AB|123456789|-3|-5000000000]");
  EXPECT_EQ(wide(u"[%-4d|%04d|%5s]", 7, 7, u"ab"), u"[7   |0007|   ab]");
}

TEST(WideFormat, UnknownStatusIsShownAsItsNumber) {
  EXPECT_EQ(wide(u"%r", 0x80000000000000FFull), u"80000000000000FF");
}

TEST(ConsolePrint, SendsNarrowAndWideTextToTheConsole) {
  RecordingConsole console;
  ec::print(console, "%d%%", 100);
  ec::wprint(console, u"\r%s", u"done");
  // This must stop the test on a mismatch, since the next lines index both events.
  ASSERT_EQ(console.events().size(), 2u);
  EXPECT_EQ(console.events()[0].text, "100%");
  EXPECT_EQ(console.events()[1].wide, u"\rdone");
  EXPECT_EQ(console.output(), "100%\rdone");
}

TEST(ConsolePrint, LongOutputArrivesWhole) {
  RecordingConsole console;
  std::string text(1000, 'x');
  ec::print(console, "<%s>", text.c_str());
  EXPECT_EQ(console.output(), "<" + text + ">");
}

}  // namespace
