#pragma once
// What the flash tool needs of the firmware and of the UEFI Shell: the five
// EFI_SHELL_PROTOCOL file calls, LocateProtocol for that protocol, the
// boot-services pool and ResetSystem. The UEFI build implements it over the
// firmware tables, the host build over files in the current directory, and
// tests with a fake that fails on demand.
#include <stddef.h>
#include <stdint.h>

#include "ec/efi_status.h"

namespace trellictool_uefi {

using FileHandle = void*;

// Open mode of OpenFileByName: read only.
inline constexpr uint64_t FILE_MODE_READ = 0x1;

// The EFI_SHELL_PROTOCOL calls the tool makes, with the protocol's meaning.
class ShellFiles {
 public:
  virtual ec::EfiStatus open_file_by_name(const char16_t* name, FileHandle* handle,
                                          uint64_t open_mode) = 0;
  virtual ec::EfiStatus close_file(FileHandle handle) = 0;
  virtual ec::EfiStatus get_file_size(FileHandle handle, uint64_t* size) = 0;
  // On entry *size is the buffer's size; on return the bytes read.
  virtual ec::EfiStatus read_file(FileHandle handle, uint64_t* size, void* buffer) = 0;
  // GetFileInfo: true when the open name is a file, false for a directory
  // (or anything else that is not a file) and when the shell cannot tell.
  [[nodiscard]] virtual bool is_plain_file(FileHandle handle) = 0;

 protected:
  ~ShellFiles() = default;
};

class Firmware {
 public:
  // LocateProtocol by the shell protocol's GUID, no registration key; null
  // when the shell protocol is not installed.
  virtual ShellFiles* locate_shell_protocol() = 0;
  // AllocateZeroPool (boot-services data); null when the pool cannot give it.
  virtual void* allocate_zero_pool(size_t size) = 0;
  // FreePool.
  virtual void free_pool(void* block) = 0;
  // ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, no data). Real firmware
  // never returns from it; stand-ins may.
  virtual void reset_shutdown() = 0;

 protected:
  ~Firmware() = default;
};

}  // namespace trellictool_uefi
