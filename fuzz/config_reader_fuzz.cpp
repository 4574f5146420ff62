// The settings file reader of TrellicTool: any bytes as the file, read the
// way the tool reads it, then the three keys it looks up.
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "trellictool/config.h"
#include "trellictool/messages.h"

namespace {

std::string settings_path() {
  return "/tmp/config_reader_fuzz." + std::to_string(getpid()) + ".ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = settings_path();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    const wintool::Config config(path, wintool::text::CONFIG_DELIMITER,
                                 wintool::text::CONFIG_COMMENT);
    for (const char* key :
         {wintool::text::KEY_FILE, wintool::text::KEY_SSID, wintool::text::KEY_SHUTDOWN}) {
      try {
        (void)config.read_text(key);
        (void)config.read_int(key);
      } catch (const wintool::Config::Key_not_found&) {
      }
    }
  } catch (const wintool::Config::File_not_found&) {
  }
  return 0;
}
