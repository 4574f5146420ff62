// The settings file reader of TrellicTool: any bytes as the file, read the
// way the tool reads it, then the three keys it looks up.
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "trellictool/config.h"
#include "trellictool/messages.h"

namespace fuzz {

std::string settings_path() {
  return "/tmp/config_reader_fuzz." + std::to_string(getpid()) + ".ini";
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::settings_path();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    const trellictool::Config config(path, trellictool::CONFIG_DELIMITER,
                                     trellictool::CONFIG_COMMENT);
    for (const char* key :
         {trellictool::KEY_FILE, trellictool::KEY_SSID, trellictool::KEY_SHUTDOWN}) {
      try {
        (void)config.read_text(key);
        (void)config.read_int(key);
      } catch (const trellictool::Config::Key_not_found&) {
      }
    }
  } catch (const trellictool::Config::File_not_found&) {
  }
  return 0;
}
