#include "trellictool/image_load.h"

#include <stdio.h>

#include <memory>
#include <new>

#include "ec/format.h"
#include "trellictool/regular_file.h"

namespace trellictool {
namespace {

// Size by seeking to the end, as the tool always did: -1 when the file is
// not open or the position cannot be taken.
int64_t file_size(FILE* file) {
  if (file == nullptr) return -1;
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
#endif
}

bool rewind_to_start(FILE* file) {
#ifdef _WIN32
  return _fseeki64(file, 0, SEEK_SET) == 0;
#else
  return fseeko(file, 0, SEEK_SET) == 0;
#endif
}

}  // namespace

void load_image(const std::string& path, FlashImage flash_image, ec::Console& console,
                ec::RunResult* result) {
  std::unique_ptr<FILE, FileCloser> file(open_regular_file(path));
  const int64_t size = file_size(file.get());
  // Signed division truncating toward zero: an unopened file (-1) shows 0k.
  ec::print(console, "file size of firm: %lldk\n", static_cast<long long>(size / 1024));

  if (!file) throw ImageLoadError{"cannot open " + path + " as a regular file"};
  if (size < 0) throw ImageLoadError{"cannot take the size of " + path};
  // Nothing to write: the run would erase the flash and leave it blank.
  if (size == 0) throw ImageLoadError{path + " is empty"};
  if (static_cast<uint64_t>(size) > flash_image.size()) {
    throw ImageLoadError{path + " is larger than the image buffer"};
  }
  if (!rewind_to_start(file.get())) throw ImageLoadError{"cannot seek in " + path};

  const size_t length = static_cast<size_t>(size);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length]);
  if (!bytes) throw ImageLoadError{"out of memory"};
  if (fread(bytes.get(), 1, length, file.get()) != length) {
    throw ImageLoadError{"short read of " + path};
  }
  for (size_t i = 0; i < length; ++i) flash_image[i] = bytes[i];
  if (result != nullptr) result->note_image(path.c_str(), bytes.get(), length);
}

}  // namespace trellictool
