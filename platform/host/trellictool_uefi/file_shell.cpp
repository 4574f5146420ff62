/*
 * Serves the flash tool's file, pool and reset calls with POSIX and stdio, where a file handle is
 * a FILE pointer. open_file_by_name converts the UTF-16 name, opens a descriptor and wraps it in a
 * stream; the other file calls get the stream back through file_of until close_file ends it. The
 * fail point chosen at construction is tested first in the size, read and allocation calls, before
 * any real work.
 */
#include "platform/host/trellictool_uefi/file_shell.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ec/utf.h"

namespace platform::host {
namespace {

FILE* file_of(trellictool_uefi::FileHandle handle) {
  return static_cast<FILE*>(handle);
}

}  // namespace

bool fail_point_from_text(const char* text, FailPoint& point, std::string& error) {
  const std::string value = text == nullptr ? "" : text;
  if (value.empty()) {
    point = FailPoint::none;
  } else if (value == "size") {
    point = FailPoint::size;
  } else if (value == "allocate") {
    point = FailPoint::allocate;
  } else if (value == "read") {
    point = FailPoint::read;
  } else {
    // point keeps its earlier value on this path, so it means nothing after a false result.
    error = "TRELLICTOOLUEFI_FAIL=" + value + " is not one of size, allocate, read";
    return false;
  }
  return true;
}

ec::EfiStatus FileShell::open_file_by_name(const char16_t* name,
                                           trellictool_uefi::FileHandle* handle,
                                           uint64_t open_mode) {
  // The tool only reads; anything else is refused rather than half done.
  if (open_mode != trellictool_uefi::FILE_MODE_READ) return ec::EFI_WRITE_PROTECTED;
  // The first call only measures and the second fills. The name "abc" needs 3 bytes, gets a buffer
  // of 4 for the terminator, and the resize cuts the path back to 3.
  const size_t needed = ec::utf16_to_utf8(name, nullptr, 0);
  std::string path(needed + 1, '\0');
  ec::utf16_to_utf8(name, path.data(), path.size());
  path.resize(needed);

  // Opened without blocking, so a FIFO does not wait for a writer; a regular
  // file then reads normally. Anything else stays open only to be asked
  // what it is (is_plain_file) and closed.
  if (path.empty()) return ec::EFI_NOT_FOUND;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ec::EFI_NOT_FOUND;
  struct stat info;
  // F_SETFL with 0 clears O_NONBLOCK on a regular file; the read-only access mode is not changed
  // by it.
  if (fstat(fd, &info) != 0 || (S_ISREG(info.st_mode) && fcntl(fd, F_SETFL, 0) != 0)) {
    close(fd);
    return ec::EFI_DEVICE_ERROR;
  }
  // From here the stream owns fd and fclose closes it. If fdopen fails, fd still has to be closed
  // by hand.
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    return ec::EFI_DEVICE_ERROR;
  }
  *handle = file;
  return ec::EFI_SUCCESS;
}

ec::EfiStatus FileShell::close_file(trellictool_uefi::FileHandle handle) {
  if (handle == nullptr) return ec::EFI_INVALID_PARAMETER;
  return fclose(file_of(handle)) == 0 ? ec::EFI_SUCCESS : ec::EFI_DEVICE_ERROR;
}

ec::EfiStatus FileShell::get_file_size(trellictool_uefi::FileHandle handle, uint64_t* size) {
  if (fail_ == FailPoint::size) return ec::EFI_DEVICE_ERROR;
  struct stat info;
  if (fstat(fileno(file_of(handle)), &info) != 0) return ec::EFI_DEVICE_ERROR;
  *size = static_cast<uint64_t>(info.st_size);
  return ec::EFI_SUCCESS;
}

ec::EfiStatus FileShell::read_file(trellictool_uefi::FileHandle handle, uint64_t* size,
                                   void* buffer) {
  if (fail_ == FailPoint::read) return ec::EFI_DEVICE_ERROR;
  FILE* file = file_of(handle);
  const size_t got = fread(buffer, 1, static_cast<size_t>(*size), file);
  // A short read at the end of the file is a success: a request for 100 bytes with 40 left returns
  // 40 in *size. On a stream error *size keeps the requested count.
  if (got < *size && ferror(file)) return ec::EFI_DEVICE_ERROR;
  *size = got;
  return ec::EFI_SUCCESS;
}

bool FileShell::is_plain_file(trellictool_uefi::FileHandle handle) {
  struct stat info;
  return fstat(fileno(file_of(handle)), &info) == 0 && S_ISREG(info.st_mode);
}

void* FileShell::allocate_zero_pool(size_t size) {
  if (fail_ == FailPoint::allocate) return nullptr;
  // calloc may return null for a size of 0, which would look like exhausted memory, so one byte is
  // requested instead.
  return calloc(size == 0 ? 1 : size, 1);
}

void FileShell::free_pool(void* block) {
  free(block);
}

void FileShell::reset_shutdown() {
  shutdown_();
}

}  // namespace platform::host
