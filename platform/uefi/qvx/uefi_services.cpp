#include "platform/uefi/qvx/uefi_services.h"

#include "platform/uefi/support/pool.h"
#include "platform/uefi/support/std_files.h"

namespace uefi_qvx {
namespace {

uefi::stdio::File* file_of(qvx::QvxFile* file) {
  return reinterpret_cast<uefi::stdio::File*>(file);
}

}  // namespace

qvx::QvxFile* ShellFiles::fopen(const char* path, const char* mode) {
  return reinterpret_cast<qvx::QvxFile*>(uefi::stdio::fopen(path, mode));
}

size_t ShellFiles::fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  return uefi::stdio::fread(buffer, size, count, file_of(file));
}

size_t ShellFiles::fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  return uefi::stdio::fwrite(buffer, size, count, file_of(file));
}

int ShellFiles::fseek(qvx::QvxFile* file, long offset, int origin) {
  int whence = uefi::stdio::UEFI_SEEK_SET;
  if (origin == qvx::QVX_SEEK_CUR) whence = uefi::stdio::UEFI_SEEK_CUR;
  if (origin == qvx::QVX_SEEK_END) whence = uefi::stdio::UEFI_SEEK_END;
  return uefi::stdio::fseek(file_of(file), offset, whence);
}

long ShellFiles::ftell(qvx::QvxFile* file) {
  return uefi::stdio::ftell(file_of(file));
}

int ShellFiles::fclose(qvx::QvxFile* file) {
  return uefi::stdio::fclose(file_of(file));
}

int ShellFiles::rename(const char* from, const char* to) {
  return uefi::stdio::rename(from, to);
}

int ShellFiles::remove(const char* path) {
  return uefi::stdio::remove(path);
}

void* PoolMemory::malloc(size_t size) {
  return uefi::pool_allocate_zeroed(size);
}

void PoolMemory::free(void* block) {
  uefi::pool_free(block);
}

}  // namespace uefi_qvx
