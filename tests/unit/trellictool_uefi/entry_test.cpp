// The starts that end before the flash run: argument check, existence
// check, start outside the shell. None of them may touch a port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_ports.h"
#include "fake_firmware.h"
#include "support/expected_texts.h"
#include "support/recording_console.h"
#include "trellictool_uefi/get_shell_protocol.h"
#include "trellictool_uefi/shell_app_main.h"

namespace tests {
namespace {

using tests::texts::printed;
using tests::texts::printed_wide;

// Fixture for starts that must end before the flash run. Each test calls start() on fakes, and
// TearDown then checks that no port was touched, no handle or pool block is left and no power-off
// was asked for, so a test body need not repeat those checks.
class EntryTest : public ::testing::Test {
 protected:
  // A successful shell lookup stays cached across starts, and here it points at this fixture's own
  // firmware. Forgetting it before and after each test keeps a later test from using a destroyed
  // fake.
  void SetUp() override { trellictool_uefi::forget_shell_protocol(); }
  void TearDown() override {
    EXPECT_EQ(ports.accesses, 0) << "a start that ends before the run touched a port";
    EXPECT_EQ(firmware.open_handles(), 0u);
    EXPECT_EQ(firmware.live_allocations(), 0u);
    EXPECT_EQ(firmware.shutdown_calls, 0);
    trellictool_uefi::forget_shell_protocol();
  }

  // Builds argc and argv as a shell would: {t, ec.bin} gives argc 2 and three argv_ entries, the
  // last one null. An empty list gives argc 0 and a null argv.
  ec::EfiStatus start(std::vector<std::u16string> args, bool shell_found = true) {
    args_ = std::move(args);
    argv_.clear();
    for (auto& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    const trellictool_uefi::ToolServices services{firmware, ports, clock, console};
    return trellictool_uefi::start_tool(shell_found, static_cast<int>(args_.size()),
                                        args_.empty() ? nullptr : argv_.data(), services);
  }

  FakeFirmware firmware;
  CountingPorts ports;
  CountingClock clock;
  tests::RecordingConsole console;

 private:
  // Owns the characters that argv_ points into, so it must not change between filling argv_ and
  // the end of start_tool.
  std::vector<std::u16string> args_;
  std::vector<char16_t*> argv_;
};

TEST_F(EntryTest, WithoutAFileNameShowsUsageUnderTheStartedName) {
  struct Case {
    std::vector<std::u16string> args;
    std::u16string expected;
  };
  const Case cases[] = {
      {{u"fs0:\\tools\\TrellicToolUefi.efi"},
       printed_wide("trellictool_uefi.lines.usage", "fs0:\\tools\\TrellicToolUefi.efi")},
      {{u"flash"}, printed_wide("trellictool_uefi.lines.usage", "flash")},
      // A shell that passes no argv[0] at all still gets a readable line.
      {{}, printed_wide("trellictool_uefi.lines.usage", "TrellicToolUefi")},
  };
  for (const Case& c : cases) {
    console.clear_events();
    EXPECT_EQ(start(c.args), ec::EFI_INVALID_PARAMETER);
    EXPECT_EQ(console.wide_output(), c.expected);
  }
  EXPECT_EQ(firmware.open_calls, 0);
}

TEST_F(EntryTest, AFileThatCannotBeOpenedIsNotFound) {
  firmware.add_file(u"other.bin", std::vector<uint8_t>(16, 0x5A));
  EXPECT_EQ(start({u"TrellicToolUefi", u"ec.bin", u"other.bin"}), ec::EFI_NOT_FOUND);
  EXPECT_EQ(console.wide_output(), printed_wide("trellictool_uefi.lines.no_file", "ec.bin"));
  // Only the first argument is looked at.
  EXPECT_EQ(firmware.opened_names, std::vector<std::u16string>{u"ec.bin"});
}

TEST_F(EntryTest, AnOpenRefusedForAnyReasonIsReportedAsNotFound) {
  firmware.add_file(u"ec.bin", std::vector<uint8_t>(16, 0x5A));
  firmware.open_status = ec::EfiStatus(ec::EFI_ERROR_BIT | 15);  // Access Denied
  EXPECT_EQ(start({u"t", u"ec.bin"}), ec::EFI_NOT_FOUND);
  EXPECT_EQ(console.wide_output(), printed_wide("trellictool_uefi.lines.no_file", "ec.bin"));
}

TEST_F(EntryTest, NoShellProtocolMeansNotFoundAndTheNextStartLooksAgain) {
  firmware.locate_failures = 1;
  EXPECT_EQ(start({u"t", u"ec.bin"}), ec::EFI_NOT_FOUND);
  EXPECT_EQ(console.wide_output(), printed_wide("trellictool_uefi.lines.no_file", "ec.bin"));
  EXPECT_EQ(firmware.open_calls, 0);

  console.clear_events();
  EXPECT_EQ(start({u"t", u"ec.bin"}), ec::EFI_NOT_FOUND);
  EXPECT_EQ(firmware.locate_calls, 2) << "a failed lookup must not be cached";
  EXPECT_EQ(firmware.open_calls, 1);
}

TEST_F(EntryTest, OutsideTheShellOneLineAndUnsupported) {
  EXPECT_EQ(start({}, /*shell_found=*/false), ec::EFI_UNSUPPORTED);
  const std::string out = console.output();
  EXPECT_EQ(out, printed("trellictool_uefi.lines.not_in_shell")) << "exactly one line";
  EXPECT_EQ(firmware.locate_calls, 0);
}

struct LoadFailure {
  const char* what;
  void (*arrange)(FakeFirmware&);
  ec::EfiStatus status;
  std::u16string line;
};
constexpr ec::EfiStatus DEVICE_ERROR{ec::EFI_ERROR_BIT | 7};
constexpr ec::EfiStatus VOLUME_CORRUPTED{ec::EFI_ERROR_BIT | 10};

class LoadFailureTest : public EntryTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailureTest, IsReportedWithItsStatusAndLeavesNothingOpenOrAllocated) {
  firmware.add_file(u"ec.bin", std::vector<uint8_t>(98304, 0x11));
  // Must run after add_file, because the empty and directory cases replace ec.bin under the same
  // name.
  GetParam().arrange(firmware);
  EXPECT_EQ(start({u"t", u"ec.bin"}), GetParam().status);
  EXPECT_EQ(console.wide_output(), GetParam().line);
  EXPECT_EQ(firmware.close_calls, 2) << "the check's handle and the load's handle";
  // TearDown checks: no handle open, no buffer allocated, no port touched.
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, LoadFailureTest,
    ::testing::Values(
        LoadFailure{"size", [](FakeFirmware& f) { f.size_status = DEVICE_ERROR; }, DEVICE_ERROR,
                    printed_wide("trellictool_uefi.lines.read_failed", "Device Error")},
        LoadFailure{"allocation", [](FakeFirmware& f) { f.allocation_fails = true; },
                    ec::EFI_OUT_OF_RESOURCES,
                    printed_wide("trellictool_uefi.lines.read_failed", "Out of Resources")},
        LoadFailure{"read", [](FakeFirmware& f) { f.read_status = VOLUME_CORRUPTED; },
                    VOLUME_CORRUPTED,
                    printed_wide("trellictool_uefi.lines.read_failed", "Volume Corrupt")},
        LoadFailure{"empty", [](FakeFirmware& f) { f.add_file(u"ec.bin", {}); },
                    ec::EFI_END_OF_FILE,
                    printed_wide("trellictool_uefi.lines.read_failed", "End of File")},
        LoadFailure{"directory", [](FakeFirmware& f) { f.add_directory(u"ec.bin"); },
                    ec::EFI_ACCESS_DENIED,
                    printed_wide("trellictool_uefi.lines.read_failed", "Access Denied")}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.what); });

// With two failures set, calls one and two return null, call three stores the pointer and call
// four is answered from the cache, hence three lookups for four calls.
TEST(GetShellProtocol, KeepsASuccessfulLookupAndRetriesAFailedOne) {
  trellictool_uefi::forget_shell_protocol();
  FakeFirmware firmware;
  firmware.locate_failures = 2;
  EXPECT_EQ(trellictool_uefi::get_shell_protocol(firmware), nullptr);
  EXPECT_EQ(trellictool_uefi::get_shell_protocol(firmware), nullptr);
  EXPECT_EQ(trellictool_uefi::get_shell_protocol(firmware), &firmware);
  EXPECT_EQ(trellictool_uefi::get_shell_protocol(firmware), &firmware);
  EXPECT_EQ(firmware.locate_calls, 3);
  // The local firmware is about to go away, and the cached pointer refers to it.
  trellictool_uefi::forget_shell_protocol();
}

}  // namespace
}  // namespace tests
