#include "platform/uefi/qvx/uefi_services.h"

#include "platform/uefi/support/firmware_calls.h"
#include "platform/uefi/support/std_files.h"

namespace platform::uefi {
namespace {

platform::uefi::File* file_of(qvx::QvxFile* file) {
  return reinterpret_cast<platform::uefi::File*>(file);
}

}  // namespace

qvx::QvxFile* ShellFiles::fopen(const char* path, const char* mode) {
  return reinterpret_cast<qvx::QvxFile*>(platform::uefi::fopen(path, mode));
}

// The shell's file systems have no links: a name is taken when it opens.
bool ShellFiles::exists(const char* path) {
  platform::uefi::File* file = platform::uefi::fopen(path, "rb");
  if (file == nullptr) return false;
  platform::uefi::fclose(file);
  return true;
}

size_t ShellFiles::fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  return platform::uefi::fread(buffer, size, count, file_of(file));
}

size_t ShellFiles::fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  return platform::uefi::fwrite(buffer, size, count, file_of(file));
}

int ShellFiles::fseek(qvx::QvxFile* file, long offset, int origin) {
  // Any origin other than the two tested below counts from the start of the file.
  int whence = platform::uefi::UEFI_SEEK_SET;
  if (origin == qvx::QVX_SEEK_CUR) whence = platform::uefi::UEFI_SEEK_CUR;
  if (origin == qvx::QVX_SEEK_END) whence = platform::uefi::UEFI_SEEK_END;
  return platform::uefi::fseek(file_of(file), offset, whence);
}

long ShellFiles::ftell(qvx::QvxFile* file) {
  return platform::uefi::ftell(file_of(file));
}

// The slot is free again afterwards, and a later fopen may hand out the same pointer.
int ShellFiles::fclose(qvx::QvxFile* file) {
  return platform::uefi::fclose(file_of(file));
}

int ShellFiles::rename(const char* from, const char* to) {
  return platform::uefi::rename(from, to);
}

int ShellFiles::remove(const char* path) {
  return platform::uefi::remove(path);
}

void* PoolMemory::malloc(size_t size) {
  return platform::uefi::pool_allocate_zeroed(size);
}

void PoolMemory::free(void* block) {
  platform::uefi::pool_free(block);
}

}  // namespace platform::uefi
