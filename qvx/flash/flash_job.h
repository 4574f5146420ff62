#pragma once
// The state of one flash run, and the small rules the erase, program and
// verify routines share: where a step's image bytes come from and where
// programming stops.
#include <stdint.h>

#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

struct FlashJob {
  uint8_t* ImageBuffer = nullptr;
  // Bytes ImageBuffer holds; no step reads beyond them.
  uint64_t BufferLength = 0;
  uint64_t ImageLength = 0;
  uint64_t PageCount = 0;
  uint64_t MaxBlockNum = 0;
  uint8_t BlockNum = 0;
  uint8_t SourceBlock = 0;
  uint64_t ProgrammedCount = 0;
};

// What every step routine works with.
struct FlashRun {
  QvxEnv& env;
  const RunOptions& options;
  FlashJob& job;
  // Set by vFlashFlow once every block passed its checks and flash mode was
  // left: the run did its job.
  bool Completed = false;
};

inline constexpr uint32_t QVX_BLOCK_SIZE = 0x10000;
// Where the main code area starts inside a block.
inline constexpr uint32_t QVX_MAIN_AREA_OFFSET = 0x1000;

// Image position of byte p of the current step.
inline uint64_t source_position(const FlashRun& run, uint64_t p) {
  uint64_t q = uint64_t{run.job.SourceBlock} * QVX_BLOCK_SIZE + p;
  if (run.options.Mn && run.job.BlockNum != 0) q -= QVX_MAIN_AREA_OFFSET;
  return q;
}

// The image byte at position q. The run was planned so that every step
// stays inside the image; should one not, it gets the erased value rather
// than memory beyond the buffer.
inline uint8_t image_at(const FlashJob& job, uint64_t q) {
  return q < job.BufferLength ? job.ImageBuffer[q] : 0xFF;
}

// ProgrammedCount at which programming stops.
inline uint64_t program_end(const FlashRun& run) {
  if (run.options.Mn && run.job.BlockNum == 0) return run.job.ImageLength % QVX_BLOCK_SIZE;
  return run.job.ImageLength;
}

// The step's start address as one 24-bit number, and back.
inline uint32_t join_address(uint8_t high, uint8_t middle, uint8_t low) {
  return (uint32_t{high} << 16) | (uint32_t{middle} << 8) | low;
}

}  // namespace qvx
