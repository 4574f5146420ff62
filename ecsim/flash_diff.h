#pragma once
// `ecsim diff`: a machine's flash against an image placed at an offset: the
// byte ranges that differ and a map with one character per 4 KB sector.
#include <cstdint>
#include <string>
#include <vector>

namespace ecsim {

// Differing bytes closer than this are one range: a run of random data
// that happens to hold an equal byte is still one change.
constexpr uint32_t kMergeGap = 16;

struct DiffRange {
  uint32_t first;  // flash addresses, both included
  uint32_t last;
  uint32_t differ;  // bytes in the range that differ
};

// Map characters, one per 4 KB of flash.
constexpr char kMapSame = '.';
constexpr char kMapDiffers = 'X';
constexpr char kMapErased = 'e';   // differs, and the flash there is erased (all 0xFF)
constexpr char kMapOutside = '-';  // no byte of the image falls in this sector

struct FlashDiff {
  std::vector<DiffRange> ranges;
  uint64_t bytes_differ = 0;
  std::string map;
  bool equal() const { return ranges.empty(); }
};

// The image must fit in the flash at `offset` (checked by the caller).
FlashDiff diff_flash(const uint8_t* flash, uint32_t flash_size, const std::vector<uint8_t>& image,
                     uint32_t offset);

// The command's text: a summary line, the ranges (at most `max_ranges`
// listed), the map with a legend. `image_name` is shown as given.
std::string diff_text(const FlashDiff& diff, const std::string& image_name, uint32_t offset,
                      uint32_t image_size, size_t max_ranges = 64);

}  // namespace ecsim
