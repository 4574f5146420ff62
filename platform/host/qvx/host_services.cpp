#include "platform/host/qvx/host_services.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform::host {
namespace {

FILE* stream(qvx::QvxFile* file) {
  return reinterpret_cast<FILE*>(file);
}

enum class OpenKind { read, write, write_new };

// Only the modes qvx uses, so a typo in a caller shows as a failed open.
bool known_mode(const char* mode, OpenKind& kind) {
  if (std::strcmp(mode, "rb") == 0) {
    kind = OpenKind::read;
  } else if (std::strcmp(mode, "wb+") == 0) {
    kind = OpenKind::write;
  } else if (std::strcmp(mode, "wb+x") == 0) {
    kind = OpenKind::write_new;
  } else {
    return false;
  }
  return true;
}

int open_flags(OpenKind kind) {
  switch (kind) {
    case OpenKind::read:
      return O_RDONLY;
    case OpenKind::write:
      return O_RDWR | O_CREAT;
    case OpenKind::write_new:
      // Made here and now: a file, link (even one that leads nowhere) or
      // hard link planted under the name refuses the open, so the save
      // never writes into something it did not create.
      return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return O_RDONLY;
}

// Opens without blocking (a FIFO would otherwise wait for a writer), then
// keeps the descriptor only when it is a regular file; "wb+" empties it
// once it is known to be one.
FILE* open_regular_file(const char* path, OpenKind kind) {
  const int fd = ::open(path, open_flags(kind) | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular || fcntl(fd, F_SETFL, 0) != 0 ||
      (kind == OpenKind::write && ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, kind == OpenKind::read ? "rb" : "wb+");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

// Null or empty text turns every failure off. "open:a.bin,read" is cut at index 10 into
// "open:a.bin" and "read". A later open entry replaces an earlier one, and a name can't contain a
// comma. After an error `points` keeps the entries before the bad one.
bool fail_points_from_text(const char* text, FailPoints& points, std::string& error) {
  points = FailPoints{};
  if (text == nullptr) return true;
  std::string rest = text;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string item = rest.substr(0, comma);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    // "open:" without a name is 5 characters long and falls through to the error, as does an empty
    // entry such as the one in ",read".
    if (item.rfind("open:", 0) == 0 && item.size() > 5) {
      points.open = item.substr(5);
    } else if (item == "malloc") {
      points.malloc = true;
    } else if (item == "read") {
      points.read = true;
    } else if (item == "write") {
      points.write = true;
    } else if (item == "tell") {
      points.tell = true;
    } else {
      error = "QVX_FAIL: unknown entry \"" + item +
              "\" (expected open:NAME, malloc, read, write or tell)";
      return false;
    }
  }
  return true;
}

qvx::QvxFile* HostFiles::fopen(const char* path, const char* mode) {
  OpenKind kind = OpenKind::read;
  if (path == nullptr || !known_mode(mode, kind)) return nullptr;
  if (!fail_.open.empty() && fail_.open == path) return nullptr;
  FILE* file = open_regular_file(path, kind);
  return reinterpret_cast<qvx::QvxFile*>(file);
}

bool HostFiles::exists(const char* path) {
  struct stat info;
  return path != nullptr && lstat(path, &info) == 0;  // the link itself, not what it names
}

size_t HostFiles::fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  // Simulates a short read: a request for 10 items delivers at most 9, and a request for 1
  // delivers none.
  if (fail_.read && count > 0) --count;
  return ::fread(buffer, size, count, stream(file));
}

size_t HostFiles::fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  // Nothing reaches the file, and 0 items is how fwrite reports complete failure.
  if (fail_.write) return 0;
  return ::fwrite(buffer, size, count, stream(file));
}

int HostFiles::fseek(qvx::QvxFile* file, long offset, int origin) {
  // Any origin other than the two tested below counts from the start of the file.
  int whence = SEEK_SET;
  if (origin == qvx::QVX_SEEK_CUR) whence = SEEK_CUR;
  if (origin == qvx::QVX_SEEK_END) whence = SEEK_END;
  return ::fseek(stream(file), offset, whence);
}

long HostFiles::ftell(qvx::QvxFile* file) {
  if (fail_.tell) return -1;
  return ::ftell(stream(file));
}

int HostFiles::fclose(qvx::QvxFile* file) {
  // Closing flushes buffered data, so a write error may show only in this result. The pointer is
  // invalid afterwards even when closing fails.
  return ::fclose(stream(file));
}

int HostFiles::rename(const char* from, const char* to) {
  // An existing file at `to` is replaced, as POSIX rename does.
  return ::rename(from, to);
}

int HostFiles::remove(const char* path) {
  return ::remove(path);
}

void* HostMemory::malloc(size_t size) {
  if (fail_) return nullptr;
  // malloc(0) may return null, so at least one byte is requested and null always means failure.
  return ::malloc(size == 0 ? 1 : size);
}

void HostMemory::free(void* block) {
  ::free(block);
}

}  // namespace platform::host
