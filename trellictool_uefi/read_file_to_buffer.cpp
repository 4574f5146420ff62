#include "trellictool_uefi/read_file_to_buffer.h"

#include <stddef.h>

#include "trellictool_uefi/get_shell_protocol.h"

namespace trellictool_uefi {
namespace {

// The file was only read: a close that fails loses nothing, and what the
// caller is told is the status of the open, the size or the read.
void close_read_file(ShellFiles& shell, FileHandle handle) {
  (void)shell.close_file(handle);
}

}  // namespace

ec::EfiStatus read_file_to_buffer(Firmware& firmware, const char16_t* name, uint64_t* size,
                                  uint8_t** buffer) {
  *size = 0;
  *buffer = nullptr;
  ShellFiles* shell = get_shell_protocol(firmware);
  if (shell == nullptr) return ec::EFI_NOT_FOUND;

  FileHandle handle = nullptr;
  ec::EfiStatus status = shell->open_file_by_name(name, &handle, FILE_MODE_READ);
  if (ec::efi_error(status)) return status;
  // A directory opens like a file; what it reads is no image.
  if (!shell->is_plain_file(handle)) {
    close_read_file(*shell, handle);
    return ec::EFI_ACCESS_DENIED;
  }

  uint64_t file_size = 0;
  status = shell->get_file_size(handle, &file_size);
  if (ec::efi_error(status)) {
    close_read_file(*shell, handle);
    return status;
  }
  // An empty image would have the run erase the flash and write nothing.
  if (file_size == 0) {
    close_read_file(*shell, handle);
    return ec::EFI_END_OF_FILE;
  }

  // A size the address space cannot hold is as much a lack of memory as a
  // pool that refuses.
  const bool fits = static_cast<uint64_t>(static_cast<size_t>(file_size)) == file_size;
  void* block = fits ? firmware.allocate_zero_pool(static_cast<size_t>(file_size)) : nullptr;
  if (block == nullptr) {
    close_read_file(*shell, handle);
    return ec::EFI_OUT_OF_RESOURCES;
  }

  uint64_t read_size = file_size;
  status = shell->read_file(handle, &read_size, block);
  close_read_file(*shell, handle);
  if (ec::efi_error(status)) {
    firmware.free_pool(block);
    return status;
  }

  if (read_size == 0) {
    firmware.free_pool(block);
    return ec::EFI_END_OF_FILE;
  }
  // The run never looks past the count handed out, so a count above the
  // buffer's size (a shell that misreports) must not get through.
  *size = read_size < file_size ? read_size : file_size;
  *buffer = static_cast<uint8_t*>(block);
  return ec::EFI_SUCCESS;
}

}  // namespace trellictool_uefi
