/*
 * Compares a flash with an image placed at an offset and puts the result into words. diff_flash
 * walks the image's bytes twice, once for the merged ranges and once sector by sector for the map.
 * diff_text only formats a finished FlashDiff and never sees the flash, so the offset and image
 * size it is given must be those of the comparison. The image must fit inside the flash, as
 * neither walk checks for it.
 */
#include "ecsim/flash_diff.h"

#include <algorithm>
#include <cstdio>

#include "sim/host/run_record.h"

namespace ecsim {
namespace {

constexpr uint32_t kSector = sim::kSectorSize;
constexpr size_t kMapLine = 64;  // sectors per map line: 256 KB

std::string hex6(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%06x", value);
  return buffer;
}

}  // namespace

FlashDiff diff_flash(const uint8_t* flash, uint32_t flash_size, const std::vector<uint8_t>& image,
                     uint32_t offset) {
  FlashDiff diff;
  const uint64_t end = static_cast<uint64_t>(offset) + image.size();
  for (uint64_t i = 0; i < image.size(); ++i) {
    const uint32_t address = static_cast<uint32_t>(offset + i);
    if (flash[address] == image[i]) continue;
    ++diff.bytes_differ;
    // Addresses only grow, so the last range is the only one a byte can join. A step of 16 still
    // joins: differences at 0x100 and 0x110 make one range of 17 bytes of which 2 differ, while
    // 0x100 and 0x111 make two ranges.
    if (!diff.ranges.empty() && address - diff.ranges.back().last <= kMergeGap) {
      diff.ranges.back().last = address;
      ++diff.ranges.back().differ;
    } else {
      diff.ranges.push_back({address, address, 1});
    }
  }
  const uint32_t sectors = (flash_size + kSector - 1) / kSector;
  diff.map.assign(sectors, kMapOutside);
  for (uint32_t s = 0; s < sectors; ++s) {
    // Only the part of a sector that the image reaches is judged. An image of 0x1800 bytes at
    // 0x1000 covers sector 1 and the first half of sector 2; for sector 0 from equals to, and it
    // stays outside.
    const uint64_t from = std::max<uint64_t>(static_cast<uint64_t>(s) * kSector, offset);
    const uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(s + 1) * kSector, end);
    if (from >= to) continue;
    bool same = true;
    bool erased = true;
    for (uint64_t a = from; a < to; ++a) {
      same = same && flash[a] == image[a - offset];
      erased = erased && flash[a] == 0xFF;
    }
    // Same wins over erased, so a blank sector that the image also wants blank shows as same.
    diff.map[s] = same ? kMapSame : (erased ? kMapErased : kMapDiffers);
  }
  return diff;
}

std::string diff_text(const FlashDiff& diff, const std::string& image_name, uint32_t offset,
                      uint32_t image_size, size_t max_ranges) {
  std::string text;
  const std::string where =
      image_name + " (" + std::to_string(image_size) + " bytes) at " + hex6(offset);
  if (diff.equal()) {
    text += "same: the flash holds " + where + "\n";
  } else {
    text += "differs: " + std::to_string(diff.bytes_differ) + " byte" +
            (diff.bytes_differ == 1 ? "" : "s") + " in " + std::to_string(diff.ranges.size()) +
            " range" + (diff.ranges.size() == 1 ? "" : "s") + " against " + where + "\n";
    for (size_t i = 0; i < diff.ranges.size() && i < max_ranges; ++i) {
      const DiffRange& r = diff.ranges[i];
      const uint64_t length = static_cast<uint64_t>(r.last) - r.first + 1;
      text += "  " + hex6(r.first) + "-" + hex6(r.last) + "  " + std::to_string(r.differ) + " of " +
              std::to_string(length) + (length == 1 ? " byte" : " bytes") + " differ\n";
    }
    if (diff.ranges.size() > max_ranges) {
      text += "  ... and " + std::to_string(diff.ranges.size() - max_ranges) + " more ranges\n";
    }
  }
  text += std::string("map, one character per 4 KB: ") + kMapSame + " same, " + kMapDiffers +
          " differs, " + kMapErased + " erased where the image has data, " + kMapOutside +
          " not in the image\n";
  // substr clips the last line when fewer than 64 sectors remain.
  for (size_t s = 0; s < diff.map.size(); s += kMapLine) {
    text += hex6(static_cast<uint32_t>(s * kSector)) + "  " + diff.map.substr(s, kMapLine) + "\n";
  }
  return text;
}

}  // namespace ecsim
