// read_file_to_buffer on its own: the buffer it hands out and what it
// leaves behind when a step fails.
#include <gtest/gtest.h>

#include <vector>

#include "fake_firmware.h"
#include "trellictool_uefi/get_shell_protocol.h"
#include "trellictool_uefi/read_file_to_buffer.h"

namespace tests {
namespace {

// Runs read_file_to_buffer against a fresh fake for each test. TearDown checks handles only; the
// buffer belongs to the test after a success, so each test frees it and checks live allocations
// itself.
class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override { trellictool_uefi::forget_shell_protocol(); }
  void TearDown() override {
    EXPECT_EQ(firmware.open_handles(), 0u) << "a handle was left open";
    trellictool_uefi::forget_shell_protocol();
  }
  ec::EfiStatus read(const char16_t* name) {
    return trellictool_uefi::read_file_to_buffer(firmware, name, &size, &buffer);
  }
  // Valid only after a successful read and before free_pool, since it copies straight from buffer.
  std::vector<uint8_t> contents() const { return std::vector<uint8_t>(buffer, buffer + size); }

  FakeFirmware firmware;
  uint64_t size = 12345;
  uint8_t* buffer = reinterpret_cast<uint8_t*>(0x1);  // must be replaced in every case
};

// i * 31 alone would repeat every 256 bytes in the low byte. Adding i >> 8 shifts each block: byte
// 0 is 0 but byte 256 is 1, so a block copied to the wrong place shows.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
  return bytes;
}

TEST_F(ReadFileTest, HandsOutTheWholeFileInOnePoolBuffer) {
  for (size_t n : {size_t{1}, size_t{4096}, size_t{98304}, size_t{200000}}) {
    SCOPED_TRACE(n);
    firmware.add_file(u"ec.bin", pattern(n));
    ASSERT_EQ(read(u"ec.bin"), ec::EFI_SUCCESS);
    EXPECT_EQ(size, n);
    EXPECT_EQ(firmware.last_allocation_size, n) << "as large as the file says it is";
    EXPECT_EQ(contents(), pattern(n));
    firmware.free_pool(buffer);
  }
  EXPECT_EQ(firmware.live_allocations(), 0u);
}

TEST_F(ReadFileTest, HandsOutTheCountTheReadReportsButNeverMoreThanTheBuffer) {
  firmware.add_file(u"ec.bin", pattern(1000));
  // The fake still copies 1000 bytes but reports 990, and the reported count is what must come
  // out.
  firmware.read_count_delta = -10;  // a short read
  ASSERT_EQ(read(u"ec.bin"), ec::EFI_SUCCESS);
  EXPECT_EQ(size, 990u);
  firmware.free_pool(buffer);

  // The fake now reports 1010, and the result must be capped at the 1000 bytes allocated.
  firmware.read_count_delta = +10;  // a shell that reports more than it could have read
  ASSERT_EQ(read(u"ec.bin"), ec::EFI_SUCCESS);
  EXPECT_EQ(size, 1000u);
  firmware.free_pool(buffer);
}

TEST_F(ReadFileTest, EachFailureGivesItsStatusAndNoBuffer) {
  firmware.add_file(u"ec.bin", pattern(100));
  firmware.add_file(u"empty.bin", {});
  firmware.add_directory(u"dir");
  struct Case {
    const char* what;
    void (*arrange)(FakeFirmware&);
    const char16_t* name;
    ec::EfiStatus status;
  };
  const Case cases[] = {
      {"no shell", [](FakeFirmware& f) { f.locate_failures = 1; }, u"ec.bin", ec::EFI_NOT_FOUND},
      {"no file", [](FakeFirmware&) {}, u"gone.bin", ec::EFI_NOT_FOUND},
      {"size", [](FakeFirmware& f) { f.size_status = ec::EfiStatus(ec::EFI_ERROR_BIT | 7); },
       u"ec.bin", ec::EfiStatus(ec::EFI_ERROR_BIT | 7)},
      {"allocation", [](FakeFirmware& f) { f.allocation_fails = true; }, u"ec.bin",
       ec::EFI_OUT_OF_RESOURCES},
      {"read", [](FakeFirmware& f) { f.read_status = ec::EfiStatus(ec::EFI_ERROR_BIT | 10); },
       u"ec.bin", ec::EfiStatus(ec::EFI_ERROR_BIT | 10)},
      {"directory", [](FakeFirmware&) {}, u"dir", ec::EFI_ACCESS_DENIED},
      {"empty file", [](FakeFirmware&) {}, u"empty.bin", ec::EFI_END_OF_FILE},
      {"read gives nothing", [](FakeFirmware& f) { f.read_count_delta = -100; }, u"ec.bin",
       ec::EFI_END_OF_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trellictool_uefi::forget_shell_protocol();
    firmware.locate_failures = 0;
    firmware.size_status = firmware.read_status = ec::EFI_SUCCESS;
    firmware.allocation_fails = false;
    firmware.read_count_delta = 0;
    c.arrange(firmware);
    size = 12345;
    buffer = reinterpret_cast<uint8_t*>(0x1);
    EXPECT_EQ(read(c.name), c.status);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(firmware.live_allocations(), 0u);
    EXPECT_EQ(firmware.open_handles(), 0u);
  }
}

}  // namespace
}  // namespace tests
