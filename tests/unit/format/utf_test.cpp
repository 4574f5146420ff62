// The UTF-8 <-> UTF-16 codec.
#include "ec/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the conversions between UTF-8 and UTF-16, in whole strings and byte by byte through
// Utf8Decoder. The two helpers convert into fixed buffers of 64 units and build the result from
// the returned length. That length is what the full text needs even when the output was cut, so a
// case must stay below 64 units.
std::u16string to16(const std::string& text) {
  char16_t out[64];
  size_t n = ec::utf8_to_utf16(text.c_str(), out, 64);
  EXPECT_LT(n, 64u);
  return std::u16string(out, n);
}

std::string to8(const std::u16string& text) {
  char out[64];
  size_t n = ec::utf16_to_utf8(text.c_str(), out, 64);
  EXPECT_LT(n, 64u);
  return std::string(out, n);
}

struct Utf8Case {
  const char* name;
  std::string input;
  std::u16string expected;
};

TEST(Utf8ToUtf16, ConvertsValidTextAndReplacesEveryMalformedSequence) {
  // Some literals are split because a hex escape takes every hex digit that follows: "\x82A" would
  // be read as one escape. Malformed input gives one U+FFFD per sequence, not per byte, as the
  // three-byte surrogate shows.
  const Utf8Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xC3\xA4", u"\u00E4"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"sequence broken by ascii",
       "\xE2\x82"
       "A",
       u"\uFFFDA"},
      {"truncated at the end", "ok\xE2\x82", u"ok\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
      {"invalid lead byte",
       "\xFF"
       "b",
       u"\uFFFDb"},
  };
  for (const auto& c : cases) EXPECT_EQ(to16(c.input), c.expected) << c.name;
}

TEST(Utf8ToUtf16, CutsAtCapacityButReportsTheFullLength) {
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(ec::utf8_to_utf16("abcdef", out, 4), 6u);
  EXPECT_EQ(std::u16string(out), u"abc");
  // A null buffer with capacity 0 only measures the text.
  EXPECT_EQ(ec::utf8_to_utf16("abcdef", nullptr, 0), 6u);
}

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(to8(u"a\u00E4\u20AC"), "a\xC3\xA4\xE2\x82\xAC");
  EXPECT_EQ(to8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(to8(u"\xD83Dx"), "\xEF\xBF\xBDx");
  EXPECT_EQ(to8(u"\xDE00"), "\xEF\xBF\xBD");
  char small[3];
  // The euro sign needs three bytes and a terminator, one more than the buffer has, yet the full
  // length 3 is still returned.
  EXPECT_EQ(ec::utf16_to_utf8(u"\u20AC", small, sizeof small), 3u);
  EXPECT_EQ(small[2], '\0');
}

TEST(Utf8Decoder, JoinsACharacterSplitAcrossFeeds) {
  ec::Utf8Decoder decoder;
  char32_t out[2];
  EXPECT_EQ(decoder.feed(0xE2, out), 0);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.feed(0x82, out), 0);
  ASSERT_EQ(decoder.feed(0xAC, out), 1);
  EXPECT_EQ(out[0], U'\u20AC');
  // finish returns false when no sequence is open; after the lone 0xC3 below it returns true and
  // stores the replacement character.
  EXPECT_FALSE(decoder.finish(out));
  decoder.feed(0xC3, out);
  ASSERT_TRUE(decoder.finish(out));
  EXPECT_EQ(out[0], ec::REPLACEMENT_CHARACTER);
}

}  // namespace
