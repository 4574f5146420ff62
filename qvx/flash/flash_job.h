#pragma once
// The state of one flash run, and the small rules the erase, program and
// verify routines share: where a step's image bytes come from and where
// programming stops.
#include <stdint.h>

#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

struct FlashJob {
  uint8_t* image_buffer = nullptr;
  // Bytes image_buffer holds; no step reads beyond them.
  uint64_t buffer_length = 0;
  uint64_t image_length = 0;
  uint64_t page_count = 0;
  uint64_t max_block_num = 0;
  uint8_t block_num = 0;
  uint8_t source_block = 0;
  uint64_t programmed_count = 0;
};

// What every step routine works with.
struct FlashRun {
  QvxEnv& env;
  const RunOptions& options;
  FlashJob& job;
  // Set by flash_flow once every block passed its checks and flash mode was
  // left: the run did its job.
  bool completed = false;
  // After a failed erase check or verify: the flash address of the first
  // byte that was not as expected.
  uint32_t first_difference = 0;
};

inline constexpr uint32_t QVX_BLOCK_SIZE = 0x10000;
// Where the main code area starts inside a block.
inline constexpr uint32_t QVX_MAIN_AREA_OFFSET = 0x1000;

// Image position of byte p of the current step.
inline uint64_t source_position(const FlashRun& run, uint64_t p) {
  uint64_t q = uint64_t{run.job.source_block} * QVX_BLOCK_SIZE + p;
  if (run.options.mn && run.job.block_num != 0) q -= QVX_MAIN_AREA_OFFSET;
  return q;
}

// The image byte at position q. The run was planned so that every step
// stays inside the image; should one not, it gets the erased value rather
// than memory beyond the buffer.
inline uint8_t image_at(const FlashJob& job, uint64_t q) {
  return q < job.buffer_length ? job.image_buffer[q] : 0xFF;
}

// programmed_count at which programming stops.
inline uint64_t program_end(const FlashRun& run) {
  if (run.options.mn && run.job.block_num == 0) return run.job.image_length % QVX_BLOCK_SIZE;
  return run.job.image_length;
}

// The step's start address as one 24-bit number, and back.
inline uint32_t join_address(uint8_t high, uint8_t middle, uint8_t low) {
  return (uint32_t{high} << 16) | (uint32_t{middle} << 8) | low;
}

}  // namespace qvx
