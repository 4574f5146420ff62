#pragma once
// Reads a whole file into a buffer from QvxMemory (the /VBF image, the
// checksum file). The length is found by seeking to the end and asking the
// position, as StdLib programs do.
#include <stddef.h>
#include <stdint.h>

#include "qvx/env/qvx_env.h"

namespace qvx {

enum class LoadStatus { kOk, kNoLength, kNoMemory, kShortRead };

struct WholeFile {
  uint8_t* data = nullptr;  // null for an empty file; free with release()
  size_t length = 0;
};

// `file` is open for reading; it stays open. On failure nothing is kept.
[[nodiscard]] LoadStatus load_whole_file(QvxEnv& env, QvxFile* file, WholeFile& out);
void release(QvxEnv& env, WholeFile& file);

// Prints the line that tells a failed load of `path` (narrow, standard output).
void report_load_failure(QvxEnv& env, LoadStatus status, const char* path);

}  // namespace qvx
