#pragma once
// Reads the files the bench takes in (images, a machine's two files): only a
// regular file is read, so a device, FIFO or directory can neither hang the
// command nor fill its memory, and no more than a bound is read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

// The bytes of the regular file `path`. `size` is the file's size: when it
// is above `limit` nothing is read, and a file that grows past `limit` while
// it is read stops at `limit` + 1 bytes (so `size` > `limit` tells both).
// Throws Error naming `what` ("image file") when `path` is not a regular
// file or cannot be read.
std::vector<uint8_t> read_regular_file(const std::filesystem::path& path, const std::string& what,
                                       uint64_t limit, uint64_t& size);

// The largest flash of any chip preset: no flash.bin is longer.
uint32_t largest_flash_size();

}  // namespace sim
