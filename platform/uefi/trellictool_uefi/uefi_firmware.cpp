#include "platform/uefi/trellictool_uefi/uefi_firmware.h"

#include "platform/uefi/support/firmware_calls.h"

namespace platform::uefi {

ec::EfiStatus UefiShellFiles::open_file_by_name(const char16_t* name,
                                                trellictool_uefi::FileHandle* handle,
                                                uint64_t open_mode) {
  return ec::EfiStatus(protocol_->OpenFileByName(name, handle, open_mode));
}

ec::EfiStatus UefiShellFiles::close_file(trellictool_uefi::FileHandle handle) {
  return ec::EfiStatus(protocol_->CloseFile(handle));
}

ec::EfiStatus UefiShellFiles::get_file_size(trellictool_uefi::FileHandle handle, uint64_t* size) {
  return ec::EfiStatus(protocol_->GetFileSize(handle, size));
}

ec::EfiStatus UefiShellFiles::read_file(trellictool_uefi::FileHandle handle, uint64_t* size,
                                        void* buffer) {
  platform::uefi::Uintn count = *size;
  const ec::EfiStatus status(protocol_->ReadFile(handle, &count, buffer));
  *size = count;
  return status;
}

bool UefiShellFiles::is_plain_file(trellictool_uefi::FileHandle handle) {
  auto* info = static_cast<platform::uefi::FileInfoHead*>(protocol_->GetFileInfo(handle));
  // A handle without file information counts as not plain.
  if (info == nullptr) return false;
  const bool plain = (info->attribute & platform::uefi::FILE_ATTRIBUTE_DIRECTORY) == 0;
  // The information block is ours to free, after its attribute has been read.
  platform::uefi::pool_free(info);
  return plain;
}

trellictool_uefi::ShellFiles* UefiFirmware::locate_shell_protocol() {
  platform::uefi::ShellProtocol* protocol = platform::uefi::locate_shell_protocol();
  if (protocol == nullptr) return nullptr;
  shell_.attach(protocol);
  return &shell_;
}

void* UefiFirmware::allocate_zero_pool(size_t size) {
  return platform::uefi::pool_allocate_zeroed(size);
}

void UefiFirmware::free_pool(void* block) {
  platform::uefi::pool_free(block);
}

void UefiFirmware::reset_shutdown() {
  // The hook goes first because a successful reset does not return.
  if (before_shutdown_ != nullptr) before_shutdown_();
  platform::uefi::reset_shutdown();
}

}  // namespace platform::uefi
