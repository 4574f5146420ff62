#include "qvx/command_line/banner.h"

#include "ec/format.h"
#include "qvx/env/screen_rows.h"

namespace qvx {
namespace {

// Fills the %s of the banner; banner.h quotes the finished line, so a change here has to be
// repeated there.
constexpr const char16_t* QVX_VERSION = u"2.3.1a";

// One console print per line, in this order.
constexpr const char16_t* USAGE_LINES[] = {
    u"\n\r Usage : ",
    u"\n\r        qvx <ec filename> [filesize][/BK][/Mn][/Bp][/PB][/k][/j][/O offset]",
    u"\n\r        ",
    u"\n\r Example :",
    u"\n\r        qvx ec.bin 64",
    u"\n\r                Flash ec.bin filesize 64K to SPI",
    u"\n\r        qvx ec.bin 64 /k",
    u"\n\r                Flash ec.bin filesize 64K and skip KBC command",
    u"\n\r        qvx ec.bin 64 /O 1000 /j",
    u"\n\r                Flash ec.bin 64K filesize from offset 0x1000 and NOT Reset after qvx",
    u"\n\r        qvx ec.bin 64 /O 0",
    u"\n\r                Flash ec.bin 64K filesize from offset 0 and Reset after qvx",
    u"\n\r        qvx ec.bin 4 /BK",
    u"\n\r                Flash ec.bin 4K filesize to BBK Sector",
    u"\n\r        qvx ec.bin 60 /Mn",
    u"\n\r                Flash ec.bin 60K filesize  to Main code area",
    u"\n\r        qvx ec.bin 60 /Bp",
    u"\n\r                Flash ec.bin 60K filesize  to Backup code area",
    u"\n\r        qvx ec.bin 4 /PB",
    u"\n\r                Protect BBK sector",
    u"\n\r        qvx /V|/V 2 4|/VB 04A|/VBF ec.bin",
    u"\n\r                Show FW version from EC space start with offset 0 with 2 bytes",
    u"\n\r               |Show FW version from EC space start with offset 2(HEX) with 4(DEC) bytes",
    u"\n\r               |from BRAM | Current FW compare with file",
};

}  // namespace

void show_banner(QvxEnv& env) {
  env.console.set_cursor(SCREEN_COLUMN, SCREEN_ROW_BANNER);
  ec::wprint(env.console, u" QVE Flash Utility Version : %s", QVX_VERSION);
}

void show_usage(QvxEnv& env) {
  show_banner(env);
  // Each line is a format string of its own, as printed; none holds a "%".
  for (const char16_t* line : USAGE_LINES) ec::wprint(env.console, line);
}

}  // namespace qvx
