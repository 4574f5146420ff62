#pragma once
// Reads a file into a buffer from QvxMemory (the checksum file whole, the
// start of the /VBF image), never more than the mode can use. The length is
// found by seeking to the end and asking the position, as StdLib programs
// do.
#include <stddef.h>
#include <stdint.h>

#include "qvx/env/qvx_env.h"

namespace qvx {

enum class LoadStatus { kOk, kNoLength, kNoMemory, kShortRead, kTooLong };

// The flash address space: no EC file is longer.
inline constexpr size_t QVX_ADDRESS_SPACE = 0x1000000;

struct WholeFile {
  uint8_t* data = nullptr;  // null for an empty file; free with release()
  size_t length = 0;
};

// `file` is open for reading; it stays open. On failure nothing is kept.
// A file longer than `most` bytes is kTooLong, and nothing of it is read.
[[nodiscard]] LoadStatus load_whole_file(QvxEnv& env, QvxFile* file, WholeFile& out, size_t most);
// The first `most` bytes of `file`, or all of a shorter one; `out.length`
// says how many.
[[nodiscard]] LoadStatus load_file_start(QvxEnv& env, QvxFile* file, WholeFile& out, size_t most);
void release(QvxEnv& env, WholeFile& file);

// Prints the line that tells a failed load of `path` (narrow, standard output).
void report_load_failure(QvxEnv& env, LoadStatus status, const char* path);

}  // namespace qvx
