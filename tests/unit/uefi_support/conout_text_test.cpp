// Console text as OutputString receives it.
#include "platform/uefi/support/conout_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the UTF-16 pieces that WidePieces hands to its callback, so the tests can check both
// the joined text and where it was cut. Text enters through put_narrow_text, which also needs a
// Utf8Decoder, or through put_wide_text. Each test calls flush before it looks at the result,
// because units still being gathered have not reached the Screen.
struct Screen {
  std::vector<std::u16string> pieces;
  std::u16string all() const {
    std::u16string text;
    for (const auto& p : pieces) text += p;
    return text;
  }
};

// Copies up to the terminating zero unit, so the Screen does not depend on the piece's buffer
// after the call.
void record(void* context, char16_t* text) {
  static_cast<Screen*>(context)->pieces.emplace_back(text);
}

TEST(ConOutText, NarrowTextIsUtf16WithCrLfLineEnds) {
  Screen screen;
  platform::uefi::WidePieces pieces(&record, &screen);
  ec::Utf8Decoder decoder;
  // The first \n gains a CR, while the \r after it stays alone. E2 82 AC becomes U+20AC, and F0 9F
  // 98 80 becomes the pair D83D DE00.
  std::string text = "a\n\r b\xE2\x82\xAC\xF0\x9F\x98\x80\n";
  platform::uefi::put_narrow_text(decoder, text.data(), text.size(), pieces);
  pieces.flush();
  EXPECT_EQ(screen.all(), u"a\r\n\r b\u20AC\xD83D\xDE00\r\n");
}

TEST(ConOutText, ACharacterSplitBetweenTwoWritesArrivesWhole) {
  Screen screen;
  // The decoder outlives both WidePieces objects, because it has to keep E2 82 until AC completes
  // the character.
  ec::Utf8Decoder decoder;
  {
    platform::uefi::WidePieces pieces(&record, &screen);
    platform::uefi::put_narrow_text(decoder, "x\xE2\x82", 3, pieces);
    pieces.flush();
  }
  {
    platform::uefi::WidePieces pieces(&record, &screen);
    platform::uefi::put_narrow_text(decoder, "\xACy", 2, pieces);
    pieces.flush();
  }
  EXPECT_EQ(screen.all(), u"x\u20ACy");
}

TEST(ConOutText, LongTextGoesInPiecesThatNeverSplitASurrogatePair) {
  Screen screen;
  platform::uefi::WidePieces pieces(&record, &screen);
  // A piece holds at most PIECE_UNITS - 1 units, so after these only one more fits: the high half
  // of the pair.
  std::u16string text(platform::uefi::WidePieces::PIECE_UNITS - 2, u'a');
  text += u"\xD83D\xDE00";  // the pair would straddle the first piece's end
  text += std::u16string(300, u'b');
  platform::uefi::put_wide_text(text.data(), text.size(), pieces);
  pieces.flush();
  EXPECT_EQ(screen.all(), text);
  for (const auto& piece : screen.pieces) {
    EXPECT_LT(piece.size(), platform::uefi::WidePieces::PIECE_UNITS);
    char16_t last = piece.back();
    EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "a piece ends inside a pair";
  }
  // The pair and the 300 b units, 302 in all, must themselves need more than one piece.
  EXPECT_GE(screen.pieces.size(), 3u);
}

TEST(ConOutText, WideTextPassesUnchangedExceptNulUnits) {
  Screen screen;
  platform::uefi::WidePieces pieces(&record, &screen);
  const char16_t text[] = u"\n\r Usage\0 : ";
  // The - 1 drops the literal's terminator but keeps the zero unit inside the text.
  platform::uefi::put_wide_text(text, sizeof text / sizeof text[0] - 1, pieces);
  pieces.flush();
  EXPECT_EQ(screen.all(), u"\n\r Usage : ");
  pieces.flush();  // nothing collected: no empty piece
  EXPECT_EQ(screen.pieces.size(), 1u);
}

}  // namespace
