#pragma once
// Loading the firmware image named by the FILE setting into the image buffer.
#include <stdint.h>

#include <string>

#include "ec/console.h"
#include "ec/run_result.h"
#include "trellictool/flash_image.h"

namespace trellictool {

// Thrown by value when the image cannot be loaded whole.
struct ImageLoadError {
  std::string reason;
};

// Opens `path` unchanged as raw bytes, prints "file size of firm: %lldk\n",
// reads the whole file and stores byte i, zero-extended, in entry i. Throws
// ImageLoadError when the file cannot be opened or is not a regular file (a
// directory, a device, a FIFO: never waited on), is empty, is larger than
// the buffer, or delivers fewer bytes than its size; the buffer is then
// left untouched. `result`, when given, learns the image's name, size and
// digest.
void load_image(const std::string& path, FlashImage flash_image, ec::Console& console,
                ec::RunResult* result = nullptr);

}  // namespace trellictool
