#pragma once
// qvx's file and memory calls on the host: files by name relative to the
// current directory (the shell's current directory on UEFI), memory from
// the C heap. Only regular files open: a directory, device or FIFO is
// refused without waiting for a writer. For tests, QVX_FAIL makes chosen calls fail; only these
// host stand-ins read it:
//
//   QVX_FAIL=open:NAME   fopen of NAME fails (also open:QVEFW.tmp, the save)
//   QVX_FAIL=malloc      every allocation fails
//   QVX_FAIL=read        fread moves one item less than asked
//   QVX_FAIL=write       fwrite moves nothing
//   QVX_FAIL=tell        ftell gives -1
//
// Several are joined with commas.
#include <stddef.h>

#include <string>

#include "qvx/env/qvx_env.h"

namespace platform::host {

struct FailPoints {
  std::string open;  // a file name whose fopen fails; empty: none
  bool malloc = false;
  bool read = false;
  bool write = false;
  bool tell = false;
};

// Parses QVX_FAIL (null or empty: nothing fails). False with `error` for an
// unknown entry.
[[nodiscard]] bool fail_points_from_text(const char* text, FailPoints& points, std::string& error);

class HostFiles final : public qvx::QvxFiles {
 public:
  explicit HostFiles(FailPoints fail) : fail_(std::move(fail)) {}

  qvx::QvxFile* fopen(const char* path, const char* mode) override;
  bool exists(const char* path) override;
  size_t fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  size_t fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  int fseek(qvx::QvxFile* file, long offset, int origin) override;
  long ftell(qvx::QvxFile* file) override;
  int fclose(qvx::QvxFile* file) override;
  int rename(const char* from, const char* to) override;
  int remove(const char* path) override;

 private:
  FailPoints fail_;
};

class HostMemory final : public qvx::QvxMemory {
 public:
  explicit HostMemory(bool fail) : fail_(fail) {}
  void* malloc(size_t size) override;
  void free(void* block) override;

 private:
  bool fail_;
};

}  // namespace platform::host
