#include "qvx/env/whole_file.h"

#include "ec/format.h"

namespace qvx {

namespace {

LoadStatus load(QvxEnv& env, QvxFile* file, WholeFile& out, size_t most, bool whole) {
  out = WholeFile{};
  if (env.files.fseek(file, 0, QVX_SEEK_END) != 0) return LoadStatus::kNoLength;
  const long length = env.files.ftell(file);
  if (length < 0 || env.files.fseek(file, 0, QVX_SEEK_SET) != 0) return LoadStatus::kNoLength;
  if (length == 0) return LoadStatus::kOk;
  if (whole && static_cast<unsigned long>(length) > most) return LoadStatus::kTooLong;
  const size_t size =
      static_cast<unsigned long>(length) > most ? most : static_cast<size_t>(length);
  auto* data = static_cast<uint8_t*>(env.memory.malloc(size));
  if (data == nullptr) return LoadStatus::kNoMemory;
  if (env.files.fread(data, 1, size, file) != size) {
    env.memory.free(data);
    return LoadStatus::kShortRead;
  }
  out.data = data;
  out.length = size;
  return LoadStatus::kOk;
}

}  // namespace

LoadStatus load_whole_file(QvxEnv& env, QvxFile* file, WholeFile& out, size_t most) {
  return load(env, file, out, most, true);
}

LoadStatus load_file_start(QvxEnv& env, QvxFile* file, WholeFile& out, size_t most) {
  return load(env, file, out, most, false);
}

void release(QvxEnv& env, WholeFile& file) {
  if (file.data != nullptr) env.memory.free(file.data);
  // With the pointer null again, a second release frees nothing.
  file = WholeFile{};
}

void report_load_failure(QvxEnv& env, LoadStatus status, const char* path) {
  switch (status) {
    case LoadStatus::kOk:
      return;
    case LoadStatus::kNoLength:
      ec::print(env.console, "\n\rCannot find the length of %s, nothing was read.\n\r", path);
      return;
    case LoadStatus::kNoMemory:
      ec::print(env.console, "\n\rNot enough memory to read %s.\n\r", path);
      return;
    case LoadStatus::kShortRead:
      ec::print(env.console, "\n\rCould not read all of %s.\n\r", path);
      return;
    case LoadStatus::kTooLong:
      ec::print(env.console,
                "\n\r%s is longer than the 16 MB flash address space, nothing was read.\n\r", path);
      return;
  }
}

}  // namespace qvx
