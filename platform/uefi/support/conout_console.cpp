// ConOut console (see conout_console.h).
#include "platform/uefi/support/conout_console.h"

#include "platform/uefi/support/conout_text.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace platform::uefi {
namespace {

// No global constructors run in these images, so constinit makes the build fail if this object
// would need one.
constinit ConOutConsole g_console;

// Looked up in the system table on each call, so remember() must have run before any output.
SIMPLE_TEXT_OUTPUT_INTERFACE* conout() {
  return system_table()->ConOut;
}

void output_string(void*, char16_t* text) {
  conout()->OutputString(conout(), reinterpret_cast<CHAR16*>(text));
}

}  // namespace

ec::Console& console() {
  return g_console;
}

// decoder_ outlives the call, so a UTF-8 character split between two writes is still joined. The
// pieces are local, and without the final flush the tail of the text would be lost.
void ConOutConsole::write_text(const char* utf8, size_t length) {
  WidePieces pieces(&output_string, nullptr);
  put_narrow_text(decoder_, utf8, length, pieces);
  pieces.flush();
}

void ConOutConsole::write_wide(const char16_t* text, size_t length) {
  WidePieces pieces(&output_string, nullptr);
  put_wide_text(text, length, pieces);
  pieces.flush();
}

void ConOutConsole::set_attribute(uint8_t attribute) {
  conout()->SetAttribute(conout(), attribute);
}

void ConOutConsole::set_cursor(uint32_t column, uint32_t row) {
  conout()->SetCursorPosition(conout(), column, row);
}

void ConOutConsole::clear_screen() {
  conout()->ClearScreen(conout());
}

}  // namespace platform::uefi
