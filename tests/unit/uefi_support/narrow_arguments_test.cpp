// The shell's UTF-16 arguments as a UTF-8 argv.
#include "platform/uefi/support/narrow_arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the two-step conversion of UTF-16 arguments: narrow_arguments_size gives the bytes
// needed, and build_narrow_arguments fills a block of that size, supplied by the caller, with the
// pointers and the UTF-8 text.
TEST(NarrowArguments, BuildsAUtf8ArgvEndedByNull) {
  char16_t name[] = u"fs0:\\qvx.efi";
  char16_t value[] = u"\u00E4/S";
  char16_t empty[] = u"";
  char16_t* argv[] = {name, value, empty};
  size_t size = platform::uefi::narrow_arguments_size(3, argv);
  // Four pointers, counting the closing null, then 12 + 1 bytes, 4 + 1 (U+00E4 takes two) and 1
  // for the empty string.
  EXPECT_EQ(size, 4 * sizeof(char*) + 13 + 5 + 1);
  // Rounded up to whole char* elements, which also aligns the block for the pointers.
  std::vector<char*> block((size + sizeof(char*) - 1) / sizeof(char*));
  char** narrow = platform::uefi::build_narrow_arguments(3, argv, block.data(), size);
  EXPECT_STREQ(narrow[0], "fs0:\\qvx.efi");
  EXPECT_STREQ(narrow[1], "\xC3\xA4/S");
  EXPECT_STREQ(narrow[2], "");
  EXPECT_EQ(narrow[3], nullptr);
  // Everything lies inside the one block the caller frees.
  const char* end = reinterpret_cast<const char*>(block.data()) + size;
  EXPECT_LE(narrow[2] + 1, end);
}

TEST(NarrowArguments, NoArgumentsGiveAnArgvHoldingOnlyTheNull) {
  size_t size = platform::uefi::narrow_arguments_size(0, nullptr);
  EXPECT_EQ(size, sizeof(char*));
  // Starts non-null, so the check proves that the null was written.
  char* slot[1] = {reinterpret_cast<char*>(1)};
  EXPECT_EQ(platform::uefi::build_narrow_arguments(0, nullptr, slot, size)[0], nullptr);
}

}  // namespace
