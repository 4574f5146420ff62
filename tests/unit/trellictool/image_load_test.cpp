// Loading the image into the buffer, and the size line it prints.
#include "trellictool/image_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "scratch_dir.h"
#include "support/recording_console.h"

namespace {

using tests::ScratchDir;
using trellictool::FLASH_IMAGE_ENTRIES;
using trellictool::FlashImage;

// The i / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is
// (1792 + 1) & 0xFF = 1. Data shifted by a whole block would therefore show.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// The buffer has one 32-bit entry for each image byte. entries_ must stay declared before image_,
// which is built from its data pointer, and must not be resized afterwards.
class ImageLoad : public ::testing::Test {
 protected:
  ImageLoad()
      : entries_(FLASH_IMAGE_ENTRIES, 0xFFu), image_(entries_.data(), FLASH_IMAGE_ENTRIES) {}
  std::vector<uint32_t> entries_;
  FlashImage image_;
  ScratchDir dir_;
  tests::RecordingConsole console_;
};

// The printed size is in whole units of 1024 bytes, rounded down: 1000 gives 0k, and 100000 / 1024
// = 97.6 gives 97k.
TEST_F(ImageLoad, SizesLoadWholeAndLeaveTheRestAtFF) {
  const struct {
    size_t size;
    const char* line;
  } cases[] = {
      {1, "file size of firm: 0k\n"},       {1000, "file size of firm: 0k\n"},
      {65536, "file size of firm: 64k\n"},  {98304, "file size of firm: 96k\n"},
      {100000, "file size of firm: 97k\n"},
  };
  for (const auto& c : cases) {
    // The buffer is shared by the cases, so bytes of a longer image must not pass for those of the
    // next one.
    std::fill(entries_.begin(), entries_.end(), 0xFFu);
    console_.clear_events();
    const std::string bytes = pattern(c.size);
    trellictool::load_image(dir_.write("ec.bin", bytes), image_, console_);
    EXPECT_EQ(console_.output(), c.line);
    for (size_t i = 0; i < c.size; ++i) {
      ASSERT_EQ(entries_[i], static_cast<uint8_t>(bytes[i])) << "size " << c.size << " at " << i;
    }
    // Checks up to 102400 entries, beyond the largest case, and not the whole buffer.
    for (size_t i = c.size; i < 98304 + 4096; ++i) {
      ASSERT_EQ(entries_[i], 0xFFu) << "size " << c.size << " at " << i;
    }
  }
}

TEST_F(ImageLoad, HighBytesAreZeroExtended) {
  // The explicit length keeps the zero byte and what follows it. Where char is signed, a plain
  // conversion of 0x80 would give 0xFFFFFF80 in the 32-bit entry.
  trellictool::load_image(dir_.write("ec.bin", std::string("\x80\xFF\x00\x7F", 4)), image_,
                          console_);
  EXPECT_EQ(entries_[0], 128u);
  EXPECT_EQ(entries_[1], 255u);
  EXPECT_EQ(entries_[2], 0u);
  EXPECT_EQ(entries_[3], 127u);
}

// The size line is printed before the failure is raised, so it appears even when there is no file.
TEST_F(ImageLoad, MissingFileShowsZeroAndFails) {
  EXPECT_THROW(trellictool::load_image(dir_.file("absent.bin"), image_, console_),
               trellictool::ImageLoadError);
  EXPECT_EQ(console_.output(), "file size of firm: 0k\n");
  EXPECT_EQ(entries_[0], 0xFFu);
}

TEST_F(ImageLoad, LargestImageLoadsWhole) {
  std::string bytes(FLASH_IMAGE_ENTRIES, '\x5A');
  // Differs from both the other bytes and the 0xFF fill, so the check on the last entry shows that
  // the load reached the very end.
  bytes.back() = '\x01';
  trellictool::load_image(dir_.write("big.bin", bytes), image_, console_);
  EXPECT_EQ(console_.output(), "file size of firm: 8192k\n");
  EXPECT_EQ(entries_[FLASH_IMAGE_ENTRIES - 1], 1u);
}

// One byte too many still rounds down to 8192k, the same line as for the largest image that fits;
// the exception makes the difference. The image is all zeros, so even a partial copy would disturb
// the 0xFF in the first entry.
TEST_F(ImageLoad, ImageLargerThanTheBufferFailsAndWritesNothing) {
  const std::string bytes(FLASH_IMAGE_ENTRIES + 1, '\x00');
  EXPECT_THROW(trellictool::load_image(dir_.write("big.bin", bytes), image_, console_),
               trellictool::ImageLoadError);
  EXPECT_EQ(console_.output(), "file size of firm: 8192k\n");
  EXPECT_EQ(entries_[0], 0xFFu);
}

TEST_F(ImageLoad, OnlyANonEmptyRegularFileIsAnImage) {
  const std::string fifo = dir_.file("pipe.bin");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening must not wait for one
  // The devices and the pipe can be opened by name but have no file size to load by, and /dev/zero
  // would never reach an end.
  const std::string cases[] = {dir_.write("empty.bin", ""), dir_.path().string(), "/dev/null",
                               "/dev/zero", fifo};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    console_.clear_events();
    EXPECT_THROW(trellictool::load_image(path, image_, console_), trellictool::ImageLoadError);
    EXPECT_EQ(console_.output(), "file size of firm: 0k\n");
    EXPECT_EQ(entries_[0], 0xFFu);
  }
}

}  // namespace
