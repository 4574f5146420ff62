/*
 * Keeps files in memory and plays both the shell and the firmware for the tool under test. A
 * lookup hands out the object itself as the shell protocol; opens then create handles that size,
 * read and close calls are checked against, and pool blocks are tracked the same way. Misuse is
 * reported as a test failure, while leaks only show in the sets of open handles and live blocks,
 * which tests query.
 */
#include "fake_firmware.h"

#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

namespace tests {

ec::EfiStatus FakeFirmware::open_file_by_name(const char16_t* name,
                                              trellictool_uefi::FileHandle* handle,
                                              uint64_t open_mode) {
  ++open_calls;
  opened_names.emplace_back(name);
  EXPECT_EQ(open_mode, trellictool_uefi::FILE_MODE_READ) << "the tool only ever reads";
  if (open_status != ec::EFI_SUCCESS) return open_status;
  auto file = files_.find(name);
  if (file == files_.end()) return ec::EFI_NOT_FOUND;
  // Points at the content inside the map rather than copying it; map elements do not move when
  // other files are added.
  auto* h = new Handle{&file->second, 0, directories_.count(name) != 0};
  handles_.insert(h);
  *handle = h;
  return ec::EFI_SUCCESS;
}

ec::EfiStatus FakeFirmware::close_file(trellictool_uefi::FileHandle handle) {
  ++close_calls;
  auto* h = static_cast<Handle*>(handle);
  // Looks the pointer up by value before any use, so a second close is reported without touching
  // freed memory.
  if (handles_.erase(h) == 0) {
    ADD_FAILURE() << "CloseFile on a handle that is not open";
    return ec::EFI_INVALID_PARAMETER;
  }
  delete h;
  return ec::EFI_SUCCESS;
}

ec::EfiStatus FakeFirmware::get_file_size(trellictool_uefi::FileHandle handle, uint64_t* size) {
  auto* h = static_cast<Handle*>(handle);
  EXPECT_TRUE(handles_.count(h)) << "GetFileSize on a handle that is not open";
  if (size_status != ec::EFI_SUCCESS) return size_status;
  *size = reported_size_override != 0 ? reported_size_override : h->content->size();
  return ec::EFI_SUCCESS;
}

ec::EfiStatus FakeFirmware::read_file(trellictool_uefi::FileHandle handle, uint64_t* size,
                                      void* buffer) {
  ++read_calls;
  auto* h = static_cast<Handle*>(handle);
  EXPECT_TRUE(handles_.count(h)) << "ReadFile on a handle that is not open";
  EXPECT_TRUE(allocations_.count(buffer)) << "ReadFile into a buffer the pool did not give";
  EXPECT_LE(*size, last_allocation_size) << "ReadFile asked for more than the buffer holds";
  if (read_status != ec::EFI_SUCCESS) return read_status;
  const std::vector<uint8_t>& content = *h->content;
  uint64_t count = *size;
  // Clamps to what is left after the position, so a read at the end yields 0 bytes.
  if (count > content.size() - h->position) count = content.size() - h->position;
  if (count > 0) memcpy(buffer, content.data() + h->position, count);
  // The position advances by the bytes copied; the delta alters only the reported count, so 1000
  // copied with +10 reports 1010.
  h->position += count;
  *size = static_cast<uint64_t>(static_cast<int64_t>(count) + read_count_delta);
  return ec::EFI_SUCCESS;
}

bool FakeFirmware::is_plain_file(trellictool_uefi::FileHandle handle) {
  auto* h = static_cast<Handle*>(handle);
  EXPECT_TRUE(handles_.count(h)) << "GetFileInfo on a handle that is not open";
  return !h->directory;
}

trellictool_uefi::ShellFiles* FakeFirmware::locate_shell_protocol() {
  ++locate_calls;
  if (locate_failures > 0) {
    --locate_failures;
    return nullptr;
  }
  return this;
}

void* FakeFirmware::allocate_zero_pool(size_t size) {
  if (allocation_fails) return nullptr;
  // A zero-byte request still gets one byte, giving a distinct block to track.
  void* block = calloc(size == 0 ? 1 : size, 1);
  allocations_.insert(block);
  last_allocation_size = size;
  return block;
}

void FakeFirmware::free_pool(void* block) {
  if (allocations_.erase(block) == 0) {
    ADD_FAILURE() << "FreePool of a block the pool did not give (or freed twice)";
    return;
  }
  free(block);
}

// Frees leftovers without reporting them.
FakeFirmware::~FakeFirmware() {
  for (Handle* h : handles_) delete h;
  for (void* block : allocations_) free(block);
}

}  // namespace tests
