// hello: proof application for the UEFI build rules and the support layer.
//
//   hello [word...]                  prints its arguments, returns EFI_SUCCESS
//   hello status <hex> [word...]     ... and returns the status <hex>
//   hello copy <from> <to>           copies a file with the StdLib-style calls
//   hello type <file>                prints a text file's bytes and size
//   hello clock                      checks the clock against Stall
//   hello narrow [word...]           runs a C-style main with UTF-8 arguments
#include <stddef.h>
#include <stdint.h>

#include "ec/clock.h"
#include "ec/efi_status.h"
#include "ec/format.h"
#include "platform/uefi/support/conout_console.h"
#include "platform/uefi/support/firmware_calls.h"
#include "platform/uefi/support/narrow_main.h"
#include "platform/uefi/support/program_entry.h"
#include "platform/uefi/support/std_files.h"
#include "platform/uefi/support/std_print.h"
#include "platform/uefi/support/tsc_clock.h"

namespace {

bool same(const char16_t* a, const char16_t* b) {
  while (*a != u'\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

bool parse_hex(const char16_t* text, uint64_t& value) {
  value = 0;
  if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text += 2;
  if (*text == u'\0') return false;
  for (; *text != u'\0'; ++text) {
    char16_t c = *text;
    unsigned digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return false;
    }
    if (value >> 60 != 0) return false;
    value = value << 4 | digit;
  }
  return true;
}

// Arguments, then "status <hex>" if given.
uint64_t show_arguments(ec::Console& out, const platform::uefi::ShellArguments& args) {
  ec::wprint(out, u"hello: argc=%d\r\n", args.argc);
  for (int i = 1; i < args.argc; ++i) ec::wprint(out, u"hello: argv[%d]=<%s>\r\n", i, args.argv[i]);
  ec::print(out, "hello: narrow text \xC3\xA4\xE2\x82\xAC ok\n");
  uint64_t status = ec::EFI_SUCCESS.code();
  if (args.argc >= 3 && same(args.argv[1], u"status") && !parse_hex(args.argv[2], status)) {
    ec::wprint(out, u"hello: not a hexadecimal status: %s\r\n", args.argv[2]);
    return ec::EFI_INVALID_PARAMETER.code();
  }
  return status;
}

int copy_main(int argc, char** argv) {
  if (argc != 4) return 2;
  platform::uefi::File* from = platform::uefi::fopen(argv[2], "rb");
  if (from == nullptr) {
    platform::uefi::printf("hello: cannot open %s\n", argv[2]);
    return 1;
  }
  platform::uefi::fseek(from, 0, platform::uefi::UEFI_SEEK_END);
  long size = platform::uefi::ftell(from);
  platform::uefi::fseek(from, 0, platform::uefi::UEFI_SEEK_SET);
  auto* buffer =
      static_cast<unsigned char*>(platform::uefi::pool_allocate_zeroed(size > 0 ? size : 1));
  size_t got = size > 0 && buffer != nullptr ? platform::uefi::fread(buffer, 1, size, from) : 0;
  platform::uefi::fclose(from);
  platform::uefi::File* to = platform::uefi::fopen(argv[3], "wb+");
  if (to == nullptr || buffer == nullptr) {
    platform::uefi::printf("hello: cannot create %s\n", argv[3]);
    platform::uefi::pool_free(buffer);
    return 1;
  }
  size_t put = platform::uefi::fwrite(buffer, 1, got, to);
  platform::uefi::fseek(to, 0, platform::uefi::UEFI_SEEK_SET);
  unsigned char first = 0;
  size_t again = got > 0 ? platform::uefi::fread(&first, 1, 1, to) : 0;
  int closed = platform::uefi::fclose(to);
  platform::uefi::pool_free(buffer);
  platform::uefi::printf(
      "hello: copy size=%ld read=%zu written=%zu reread=%zu first=%02x closed=%d\n", size, got, put,
      again, first, closed);
  return got == static_cast<size_t>(size) && put == got && closed == 0 ? 0 : 1;
}

int type_main(int argc, char** argv) {
  if (argc != 3) return 2;
  platform::uefi::File* file = platform::uefi::fopen(argv[2], "r");
  if (file == nullptr) {
    platform::uefi::printf("hello: cannot open %s\n", argv[2]);
    return 1;
  }
  char text[256];
  size_t got = platform::uefi::fread(text, 1, sizeof text - 1, file);
  text[got] = '\0';
  platform::uefi::printf("hello: type size=%zu eof=%d text=<%s>\n", got, platform::uefi::feof(file),
                         text);
  platform::uefi::fclose(file);
  return 0;
}

int narrow_main(int argc, char** argv) {
  platform::uefi::printf("hello: narrow argc=%d\n", argc);
  for (int i = 0; i < argc; ++i)
    platform::uefi::printf("hello: narrow argv[%d]=<%s>\n", i, argv[i]);
  platform::uefi::printf("hello: narrow argv[argc]=%s\n", argv[argc] == nullptr ? "null" : "set");
  return argc > 2 ? 1 : 0;
}

// A 50 ms Stall must read as 50 ms within a factor of ten, and a 20 ms
// deadline must end. The window is wide because an emulated machine on a
// busy host stretches and squeezes time; a calibration that is wrong by
// orders of magnitude (the fault this catches) still falls outside it.
uint64_t check_clock(ec::Console& out) {
  ec::Clock& clock = platform::uefi::clock();
  uint64_t rate = platform::uefi::tsc_clock().ticks_per_us();
  uint64_t before = clock.now_us();
  clock.pause_us(50000);
  uint64_t elapsed = clock.now_us() - before;
  ec::Deadline deadline(clock, 20000);
  uint64_t polls = 0;
  while (!deadline.expired()) ++polls;
  bool plausible = elapsed >= 5000 && elapsed <= 500000;
  ec::print(out, "hello: clock ticks_per_us=%llu stall_50ms=%llu us deadline_polls=%s %s\n",
            static_cast<unsigned long long>(rate), static_cast<unsigned long long>(elapsed),
            polls > 0 ? "some" : "none", plausible ? "plausible" : "IMPLAUSIBLE");
  return (plausible ? ec::EFI_SUCCESS : ec::EFI_DEVICE_ERROR).code();
}

}  // namespace

uint64_t uefi_program_main(const platform::uefi::ShellArguments& args) {
  ec::Console& out = platform::uefi::console();
  if (!args.found) {
    ec::print(out, "hello: not started from the UEFI Shell\n");
    return ec::EFI_UNSUPPORTED.code();
  }
  if (args.argc >= 2 && same(args.argv[1], u"copy")) {
    uint64_t status = platform::uefi::run_narrow_main(args, &copy_main);
    return status == ec::EFI_SUCCESS.code() ? status : ec::EFI_NOT_FOUND.code();
  }
  if (args.argc >= 2 && same(args.argv[1], u"type"))
    return platform::uefi::run_narrow_main(args, &type_main);
  if (args.argc >= 2 && same(args.argv[1], u"narrow")) {
    return platform::uefi::run_narrow_main(args, &narrow_main);
  }
  if (args.argc == 2 && same(args.argv[1], u"clock")) return check_clock(out);
  return show_arguments(out, args);
}
