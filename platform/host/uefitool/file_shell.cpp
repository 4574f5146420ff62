/*
 * Gives the flash tool its file, pool and reset calls over stdio, with FILE pointers as handles. A
 * name arrives as UTF-16, is converted to UTF-8 and must lead to a regular file. The open stream
 * then serves the size and read calls until close_file. The fail point held by the object is
 * checked at the start of the size, read and allocation calls.
 */
#include "platform/host/uefitool/file_shell.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/uefi/support/utf.h"

namespace host_uefitool {
namespace {

// An EFI error status is the error bit joined with a small code, here 7 and 8.
constexpr ec::EfiStatus EFI_DEVICE_ERROR = ec::EFI_ERROR_BIT | 7;
constexpr ec::EfiStatus EFI_WRITE_PROTECTED = ec::EFI_ERROR_BIT | 8;

FILE* file_of(uefitool::FileHandle handle) {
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
    // Leaves point as it was, so the caller has to stop on false.
    error = "TRELLICTOOLUEFI_FAIL=" + value + " is not one of size, allocate, read";
    return false;
  }
  return true;
}

ec::EfiStatus FileShell::open_file_by_name(const char16_t* name, uefitool::FileHandle* handle,
                                           uint64_t open_mode) {
  // The tool only reads; anything else is refused rather than half done.
  if (open_mode != uefitool::FILE_MODE_READ) return EFI_WRITE_PROTECTED;
  // Measures first, then converts into a buffer with one extra byte for the terminator, which the
  // resize drops again.
  const size_t needed = uefi::utf16_to_utf8(name, nullptr, 0);
  std::string path(needed + 1, '\0');
  uefi::utf16_to_utf8(name, path.data(), path.size());
  path.resize(needed);

  // Only regular files open, as on a FAT volume a file name never names a
  // directory's contents.
  struct stat info;
  // The type is checked before fopen because opening a FIFO for reading would wait for a writer.
  // stat follows symbolic links, so a link to a regular file passes.
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return ec::EFI_NOT_FOUND;
  }
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return ec::EFI_NOT_FOUND;
  *handle = file;
  return ec::EFI_SUCCESS;
}

ec::EfiStatus FileShell::close_file(uefitool::FileHandle handle) {
  if (handle == nullptr) return ec::EFI_INVALID_PARAMETER;
  // The stream is gone even when fclose reports an error, so the handle must not be used or closed
  // again.
  return fclose(file_of(handle)) == 0 ? ec::EFI_SUCCESS : EFI_DEVICE_ERROR;
}

ec::EfiStatus FileShell::get_file_size(uefitool::FileHandle handle, uint64_t* size) {
  if (fail_ == FailPoint::size) return EFI_DEVICE_ERROR;
  struct stat info;
  // Asks the file system for the length, which leaves the stream's read position alone.
  if (fstat(fileno(file_of(handle)), &info) != 0) return EFI_DEVICE_ERROR;
  *size = static_cast<uint64_t>(info.st_size);
  return ec::EFI_SUCCESS;
}

ec::EfiStatus FileShell::read_file(uefitool::FileHandle handle, uint64_t* size, void* buffer) {
  if (fail_ == FailPoint::read) return EFI_DEVICE_ERROR;
  FILE* file = file_of(handle);
  const size_t got = fread(buffer, 1, static_cast<size_t>(*size), file);
  // Fewer bytes without a stream error means the end of the file; *size then tells the caller how
  // many arrived, possibly 0.
  if (got < *size && ferror(file)) return EFI_DEVICE_ERROR;
  *size = got;
  return ec::EFI_SUCCESS;
}

void* FileShell::allocate_zero_pool(size_t size) {
  if (fail_ == FailPoint::allocate) return nullptr;
  // A request for 0 bytes still gets a block, so null is left to mean failure.
  return calloc(size == 0 ? 1 : size, 1);
}

void FileShell::free_pool(void* block) {
  free(block);
}

void FileShell::reset_shutdown() {
  shutdown_();
}

}  // namespace host_uefitool
