#pragma once
// The flash tool's firmware and shell calls on real firmware: the shell
// protocol found by LocateProtocol, the boot-services pool and ResetSystem.
#include "platform/uefi/support/shell_protocol.h"
#include "trellictool_uefi/firmware.h"

namespace platform::uefi {

class UefiShellFiles final : public trellictool_uefi::ShellFiles {
 public:
  constexpr UefiShellFiles() = default;
  void attach(platform::uefi::ShellProtocol* protocol) { protocol_ = protocol; }

  ec::EfiStatus open_file_by_name(const char16_t* name, trellictool_uefi::FileHandle* handle,
                                  uint64_t open_mode) override;
  ec::EfiStatus close_file(trellictool_uefi::FileHandle handle) override;
  ec::EfiStatus get_file_size(trellictool_uefi::FileHandle handle, uint64_t* size) override;
  ec::EfiStatus read_file(trellictool_uefi::FileHandle handle, uint64_t* size,
                          void* buffer) override;
  bool is_plain_file(trellictool_uefi::FileHandle handle) override;

 private:
  platform::uefi::ShellProtocol* protocol_ = nullptr;
};

class UefiFirmware final : public trellictool_uefi::Firmware {
 public:
  // `before_shutdown`, when given, runs just before ResetSystem (the
  // simulator-linked image saves its machine there).
  constexpr explicit UefiFirmware(void (*before_shutdown)() = nullptr)
      : before_shutdown_(before_shutdown) {}

  trellictool_uefi::ShellFiles* locate_shell_protocol() override;
  void* allocate_zero_pool(size_t size) override;
  void free_pool(void* block) override;
  void reset_shutdown() override;

 private:
  void (*before_shutdown_)();
  UefiShellFiles shell_;
};

}  // namespace platform::uefi
