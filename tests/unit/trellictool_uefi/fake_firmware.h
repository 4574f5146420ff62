#pragma once
// A fake of the firmware and shell calls the flash tool makes: files live
// in memory, every call can be made to fail, and the fake keeps count of
// what is still open or allocated so a test can prove nothing leaked.
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "trellictool_uefi/firmware.h"

namespace tests {

class FakeFirmware final : public trellictool_uefi::ShellFiles, public trellictool_uefi::Firmware {
 public:
  void add_file(const std::u16string& name, std::vector<uint8_t> content) {
    files_[name] = std::move(content);
  }
  // A name that opens as a directory would (GetFileInfo shows the bit).
  void add_directory(const std::u16string& name) {
    files_[name] = {1, 2, 3};  // what a read of a directory would hand out
    directories_.insert(name);
  }

  // Failure switches.
  int locate_failures = 0;                      // the next N lookups find no shell protocol
  ec::EfiStatus open_status = ec::EFI_SUCCESS;  // forced status of every open (0: normal)
  ec::EfiStatus size_status = ec::EFI_SUCCESS;
  ec::EfiStatus read_status = ec::EFI_SUCCESS;
  bool allocation_fails = false;
  uint64_t reported_size_override = 0;  // GetFileSize answers this when set
  int64_t read_count_delta = 0;         // ReadFile reports this many bytes more (or fewer)

  // What happened.
  int locate_calls = 0;
  int open_calls = 0;
  int close_calls = 0;
  int read_calls = 0;
  int shutdown_calls = 0;
  size_t allocations_at_shutdown = 0;
  size_t last_allocation_size = 0;
  std::vector<std::u16string> opened_names;
  size_t open_handles() const { return handles_.size(); }
  size_t live_allocations() const { return allocations_.size(); }

  ec::EfiStatus open_file_by_name(const char16_t* name, trellictool_uefi::FileHandle* handle,
                                  uint64_t open_mode) override;
  ec::EfiStatus close_file(trellictool_uefi::FileHandle handle) override;
  ec::EfiStatus get_file_size(trellictool_uefi::FileHandle handle, uint64_t* size) override;
  ec::EfiStatus read_file(trellictool_uefi::FileHandle handle, uint64_t* size,
                          void* buffer) override;
  bool is_plain_file(trellictool_uefi::FileHandle handle) override;

  trellictool_uefi::ShellFiles* locate_shell_protocol() override;
  void* allocate_zero_pool(size_t size) override;
  void free_pool(void* block) override;
  void reset_shutdown() override {
    ++shutdown_calls;
    allocations_at_shutdown = allocations_.size();
  }

  ~FakeFirmware();

 private:
  struct Handle {
    const std::vector<uint8_t>* content;
    uint64_t position;
    bool directory;
  };
  std::map<std::u16string, std::vector<uint8_t>> files_;
  std::set<std::u16string> directories_;
  std::set<Handle*> handles_;
  std::set<void*> allocations_;
};

}  // namespace tests
