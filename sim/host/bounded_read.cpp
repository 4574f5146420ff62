/*
 * Reads a whole file into memory under a size bound, with one version for POSIX and one for
 * Windows. Both refuse anything but a regular file, return no bytes when the size is already over
 * the limit, and otherwise try for one byte more than the limit so that growth during the read
 * shows. The largest preset size is available as a bound for flash images.
 */
#include "sim/host/bounded_read.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "sim/core/chip_table.h"
#include "sim/host/sim_machine.h"

namespace sim {
namespace {

// Reads errno, so it must be called before any other call that could change it.
std::string failure(const std::string& what, const std::filesystem::path& path) {
  return "cannot read " + what + " '" + path.string() + "': " + std::strerror(errno);
}

std::string not_regular(const std::string& what, const std::filesystem::path& path) {
  return "cannot read " + what + " '" + path.string() + "': it is not a regular file";
}

}  // namespace

#ifndef _WIN32
std::vector<uint8_t> read_regular_file(const std::filesystem::path& path, const std::string& what,
                                       uint64_t limit, uint64_t& size) {
  // Opened without blocking, so a FIFO does not wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Error(failure(what, path));
  struct stat info;
  // The type is tested on the open descriptor, not on the path, so the file tested is the file
  // read. Clearing the flags then restores blocking reads.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    throw Error(not_regular(what, path));
  }
  size = static_cast<uint64_t>(info.st_size);
  std::vector<uint8_t> bytes;
  if (size > limit) {
    close(fd);
    return bytes;
  }
  // The extra byte is what tells a file that ends at the limit from one that runs past it.
  const uint64_t most = limit + 1;
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, most)));
  size_t got = 0;
  for (;;) {
    // A full buffer does not prove the end of the file, so it grows and reads again until read()
    // returns 0. With a limit of 100 and a 40-byte file, the buffer grows from 40 to 101 and the
    // next read finds the end; a file that reaches 101 bytes stops the loop.
    if (got == bytes.size()) {
      if (bytes.size() >= most) break;
      // Grown since the fstat: read on, up to the bound.
      bytes.resize(static_cast<size_t>(std::min<uint64_t>(most, bytes.size() + 65536)));
    }
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Built before close(), which may overwrite errno.
      const std::string message = failure(what, path);
      close(fd);
      throw Error(message);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  size = got;  // what the file held as it was read
  return bytes;
}
#else
std::vector<uint8_t> read_regular_file(const std::filesystem::path& path, const std::string& what,
                                       uint64_t limit, uint64_t& size) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw Error(not_regular(what, path));
  size = std::filesystem::file_size(path, ec);
  std::vector<uint8_t> bytes;
  if (ec) throw Error("cannot read " + what + " '" + path.string() + "': " + ec.message());
  if (size > limit) return bytes;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(failure(what, path));
  bytes.resize(static_cast<size_t>(limit + 1));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end before the buffer is full sets the fail and eof bits, which is the normal
  // case here; only the bad bit means a read error.
  if (in.bad()) throw Error("cannot read " + what + " '" + path.string() + "'");
  bytes.resize(static_cast<size_t>(in.gcount()));
  size = bytes.size();
  return bytes;
}
#endif

uint32_t largest_flash_size() {
  size_t count = 0;
  const ChipPreset* presets = chip_presets(&count);
  uint32_t largest = 0;
  for (size_t i = 0; i < count; ++i) largest = std::max(largest, presets[i].size);
  return largest;
}

}  // namespace sim
