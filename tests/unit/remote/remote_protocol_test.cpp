// The line format of the remote port protocol, both directions.
#include "remote/remote_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace tests {

using namespace remote;
namespace {

struct GoodRequest {
  const char* line;
  RequestKind kind;
  uint16_t port;
  uint8_t value;
  uint32_t micros;
};

TEST(RemoteProtocol, ParsesEveryRequestWithHexInEitherCase) {
  const GoodRequest cases[] = {
      {"R 0062", RequestKind::read, 0x0062, 0, 0},
      {"R 206", RequestKind::read, 0x0206, 0, 0},
      {"R FFFF", RequestKind::read, 0xFFFF, 0, 0},
      {"R aBcD", RequestKind::read, 0xABCD, 0, 0},
      {"W 002e 07", RequestKind::write, 0x002E, 0x07, 0},
      {"W 002E 0F", RequestKind::write, 0x002E, 0x0F, 0},
      {"W 2f f", RequestKind::write, 0x002F, 0x0F, 0},
      {"W 0 0", RequestKind::write, 0, 0, 0},
      {"S 0", RequestKind::pause, 0, 0, 0},
      {"S 1000", RequestKind::pause, 0, 0, 1000},
      {"S 4294967295", RequestKind::pause, 0, 0, 4294967295u},
      {"P", RequestKind::power_off, 0, 0, 0},
  };
  for (const GoodRequest& c : cases) {
    SCOPED_TRACE(c.line);
    Request r;
    std::string reason;
    ASSERT_TRUE(parse_request(c.line, r, reason)) << reason;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.port, c.port);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.micros, c.micros);
  }
}

TEST(RemoteProtocol, RefusesMalformedRequestsWithAReason) {
  const char* cases[] = {
      "",               // empty
      "r 0062",         // verbs are upper case
      "R",              // missing port
      "R 10000",        // five digits
      "R 0x62",         // no prefix
      "R 62 00",        // R takes one field
      "R  0062",        // double space
      " R 0062",        // leading space
      "R 0062 ",        // trailing space
      "R 0062\r",       // no carriage returns
      "R -1",           // not hex
      "W 002e",         // missing value
      "W 002e 100",     // value too wide
      "W 002e 0g",      // not hex
      "W 002e 07 00",   // extra field
      "S",              // missing count
      "S 1a",           // the pause is decimal
      "S -5",           // not a number
      "S 4294967296",   // above 32 bits
      "S 12345678901",  // too many digits
      "P 1",            // P takes nothing
      "X 0062",         // unknown verb
      "RR 0062",        // unknown verb
  };
  for (const char* line : cases) {
    SCOPED_TRACE(testing::Message() << '"' << line << '"');
    Request r;
    std::string reason;
    EXPECT_FALSE(parse_request(line, r, reason));
    EXPECT_FALSE(reason.empty());
  }
  // Over-long lines are refused before anything else is looked at.
  Request r;
  std::string reason;
  EXPECT_FALSE(parse_request("W 002e " + std::string(MAX_LINE, '0'), r, reason));
  EXPECT_EQ(reason, "line too long");
  // An embedded NUL is not a separator.
  EXPECT_FALSE(parse_request(std::string("R 00\0"
                                         "62",
                                         7),
                             r, reason));
}

TEST(RemoteProtocol, EncodersWriteOneLineThatParsesBack) {
  std::string out;
  append_read(out, 0x0206);
  append_write(out, 0x002E, 0x07);
  append_pause(out, 4294967295u);
  append_power_off(out);
  EXPECT_EQ(out, "R 0206\nW 002e 07\nS 4294967295\nP\n");

  // Every port and value survives the round trip.
  for (uint32_t port : {0x0u, 0x62u, 0x2Fu, 0x206u, 0x103Fu, 0xFFFFu}) {
    for (uint32_t value : {0x00u, 0x0Fu, 0x80u, 0xFFu}) {
      std::string line;
      append_write(line, static_cast<uint16_t>(port), static_cast<uint8_t>(value));
      ASSERT_EQ(line.back(), '\n');
      line.pop_back();
      Request r;
      std::string reason;
      ASSERT_TRUE(parse_request(line, r, reason)) << reason;
      EXPECT_EQ(r.kind, RequestKind::write);
      EXPECT_EQ(r.port, port);
      EXPECT_EQ(r.value, value);
    }
  }
}

TEST(RemoteProtocol, Answers) {
  std::string out;
  append_answer(out, 0xFF);
  append_answer(out, 0x0A);
  EXPECT_EQ(out, "ff\n0a\n");

  uint8_t v = 0;
  std::string reason;
  EXPECT_TRUE(parse_answer("ff", v, reason));
  EXPECT_EQ(v, 0xFF);
  EXPECT_TRUE(parse_answer("Ab", v, reason));
  EXPECT_EQ(v, 0xAB);
  EXPECT_TRUE(parse_answer("7", v, reason));
  EXPECT_EQ(v, 0x07);
  for (const char* bad : {"", "100", "g0", " ff", "ff ", "0xff", "ff\r"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_answer(bad, v, reason));
  }
}

TEST(RemoteProtocol, QuotesLinesSafelyForMessages) {
  EXPECT_EQ(quote_line("R 0062"), "R 0062");
  EXPECT_EQ(quote_line(std::string("W\t\x1b\"\\", 5)), "W\\x09\\x1b\\x22\\x5c");
  EXPECT_EQ(quote_line(std::string(MAX_LINE + 10, 'a')), std::string(MAX_LINE, 'a') + "...");
}

}  // namespace
}  // namespace tests

namespace tests {
namespace {

using namespace platform::host;

// I lines carry any bytes and any length: encoded, cut into lines that fit,
// parsed back to the same text.
TEST(RemoteProtocol, InfoLinesCarryAnyTextInLinesThatFit) {
  const std::string texts[] = {
      "",
      "qvx",
      "a b  c%d\t\xC3\xA9\x01",
      std::string(200, 'x') + " " + std::string(100, '%'),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string out;
    append_info(out, kInfoArgument, text);
    std::string joined;
    size_t lines = 0;
    for (size_t start = 0; start < out.size();) {
      const size_t end = out.find('\n', start);
      ASSERT_NE(end, std::string::npos);
      const std::string_view line(out.data() + start, end - start);
      EXPECT_LE(line.size(), MAX_LINE);
      EXPECT_EQ(line.find("  "), std::string_view::npos);
      Request r;
      std::string reason;
      ASSERT_TRUE(parse_request(line, r, reason)) << line << ": " << reason;
      EXPECT_EQ(r.kind, RequestKind::info);
      EXPECT_EQ(r.key, lines == 0 ? std::string(kInfoArgument) : std::string(kInfoMore));
      joined += r.text;
      ++lines;
      start = end + 1;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(lines > 1, text.size() > 50);
  }
}

TEST(RemoteProtocol, RefusesMalformedInfoLines) {
  const char* cases[] = {
      "I",                      // no key
      "I Program qvx",          // keys are lower case
      "I arg a b",              // a space in the text
      "I arg %4",               // a cut escape
      "I arg %zz",              // not hex
      "I arg \x01",             // not printable
      "I a_b x",                // '_' is not a key character
      "I abcdefghijklmnopq x",  // a key of 17
  };
  for (const char* line : cases) {
    SCOPED_TRACE(line);
    Request r;
    std::string reason;
    EXPECT_FALSE(parse_request(line, r, reason));
    EXPECT_FALSE(reason.empty());
  }
  Request r;
  std::string reason;
  ASSERT_TRUE(parse_request("I later-key", r, reason)) << reason;  // unknown keys parse
  EXPECT_EQ(r.key, "later-key");
  EXPECT_EQ(r.text, "");
}

}  // namespace
}  // namespace tests
