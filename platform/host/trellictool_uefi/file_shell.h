#pragma once
// The host stand-in for the shell protocol and the boot services the flash
// tool uses: files are opened by name relative to the current directory
// (any existing name opens, as a directory does in the shell, without
// waiting on a FIFO; only a regular file counts as a plain file),
// the pool is the C heap, and ResetSystem powers off the simulated or
// remote machine (P), never this host, and ends the process with 0.
//
// For tests, the environment variable TRELLICTOOLUEFI_FAIL makes one call
// fail: "size" (GetFileSize gives EFI_DEVICE_ERROR), "allocate" (the pool
// gives nothing) or "read" (ReadFile gives EFI_DEVICE_ERROR). Only this
// stand-in reads it.
#include <stdint.h>

#include <functional>
#include <string>

#include "trellictool_uefi/firmware.h"

namespace platform::host {

enum class FailPoint { none, size, allocate, read };

// Parses TRELLICTOOLUEFI_FAIL (unset or empty: none). False with `error`
// for any other value.
[[nodiscard]] bool fail_point_from_text(const char* text, FailPoint& point, std::string& error);

class FileShell final : public trellictool_uefi::ShellFiles, public trellictool_uefi::Firmware {
 public:
  // `shutdown` is what ResetSystem does; it does not return.
  FileShell(FailPoint fail, std::function<void()> shutdown)
      : fail_(fail), shutdown_(std::move(shutdown)) {}

  ec::EfiStatus open_file_by_name(const char16_t* name, trellictool_uefi::FileHandle* handle,
                                  uint64_t open_mode) override;
  ec::EfiStatus close_file(trellictool_uefi::FileHandle handle) override;
  ec::EfiStatus get_file_size(trellictool_uefi::FileHandle handle, uint64_t* size) override;
  ec::EfiStatus read_file(trellictool_uefi::FileHandle handle, uint64_t* size,
                          void* buffer) override;
  bool is_plain_file(trellictool_uefi::FileHandle handle) override;

  trellictool_uefi::ShellFiles* locate_shell_protocol() override { return this; }
  void* allocate_zero_pool(size_t size) override;
  void free_pool(void* block) override;
  void reset_shutdown() override;

 private:
  FailPoint fail_;
  std::function<void()> shutdown_;
};

}  // namespace platform::host
