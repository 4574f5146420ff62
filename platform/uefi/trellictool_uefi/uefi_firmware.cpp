#include "platform/uefi/trellictool_uefi/uefi_firmware.h"

#include "platform/uefi/support/pool.h"
#include "platform/uefi/support/reset.h"
#include "platform/uefi/support/shell_locate.h"

namespace trellictool {

ec::EfiStatus UefiShellFiles::open_file_by_name(const char16_t* name, uefitool::FileHandle* handle,
                                                uint64_t open_mode) {
  return protocol_->OpenFileByName(name, handle, open_mode);
}

ec::EfiStatus UefiShellFiles::close_file(uefitool::FileHandle handle) {
  return protocol_->CloseFile(handle);
}

ec::EfiStatus UefiShellFiles::get_file_size(uefitool::FileHandle handle, uint64_t* size) {
  return protocol_->GetFileSize(handle, size);
}

ec::EfiStatus UefiShellFiles::read_file(uefitool::FileHandle handle, uint64_t* size, void* buffer) {
  uefi::Uintn count = *size;
  const ec::EfiStatus status = protocol_->ReadFile(handle, &count, buffer);
  *size = count;
  return status;
}

bool UefiShellFiles::is_plain_file(uefitool::FileHandle handle) {
  auto* info = static_cast<uefi::FileInfoHead*>(protocol_->GetFileInfo(handle));
  if (info == nullptr) return false;
  const bool plain = (info->attribute & uefi::FILE_ATTRIBUTE_DIRECTORY) == 0;
  uefi::pool_free(info);
  return plain;
}

uefitool::ShellFiles* UefiFirmware::locate_shell_protocol() {
  uefi::ShellProtocol* protocol = uefi::locate_shell_protocol();
  if (protocol == nullptr) return nullptr;
  shell_.attach(protocol);
  return &shell_;
}

void* UefiFirmware::allocate_zero_pool(size_t size) {
  return uefi::pool_allocate_zeroed(size);
}

void UefiFirmware::free_pool(void* block) {
  uefi::pool_free(block);
}

void UefiFirmware::reset_shutdown() {
  if (before_shutdown_ != nullptr) before_shutdown_();
  uefi::reset_shutdown();
}

}  // namespace trellictool
