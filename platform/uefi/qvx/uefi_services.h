#pragma once
// qvx's file and memory calls on UEFI: the support layer's StdLib-style
// calls (files through the shell, so the shell's current directory and
// mappings apply) and its pool.
#include <stddef.h>

#include "qvx/env/qvx_env.h"

namespace platform::uefi {

class ShellFiles final : public qvx::QvxFiles {
 public:
  constexpr ShellFiles() = default;
  qvx::QvxFile* fopen(const char* path, const char* mode) override;
  bool exists(const char* path) override;
  size_t fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  size_t fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  int fseek(qvx::QvxFile* file, long offset, int origin) override;
  long ftell(qvx::QvxFile* file) override;
  int fclose(qvx::QvxFile* file) override;
  int rename(const char* from, const char* to) override;
  int remove(const char* path) override;
};

class PoolMemory final : public qvx::QvxMemory {
 public:
  constexpr PoolMemory() = default;
  void* malloc(size_t size) override;
  void free(void* block) override;
};

}  // namespace platform::uefi
