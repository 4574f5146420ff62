#include "qvx/flash/program.h"

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/env/progress.h"
#include "qvx/flash/spi_write.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

constexpr uint32_t kPageSize = 256;
constexpr uint32_t kBlockPages = QVX_BLOCK_SIZE / kPageSize;

void send_address(QvxEnv& env, uint32_t address) {
  address &= 0xFFFFFF;
  send_spi_address(env, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                   static_cast<uint8_t>(address));
}

uint8_t image_byte(const FlashRun& run, uint64_t p) {
  return image_at(run.job, source_position(run, p));
}

// One page program transaction of up to `size` bytes at step offset
// `offset`, stopping at the program end. The transaction is left open: the
// caller's next ready wait ends it, which starts the write.
void program_piece(FlashRun& run, uint32_t start, uint32_t offset, uint32_t size, uint64_t end) {
  QvxEnv& env = run.env;
  spi_write_enable(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_PP);
  send_address(env, start + offset);
  uint32_t sent = 0;  // bytes that went out, or may have
  for (uint32_t n = 0; n < size; ++n) {
    if (run.job.programmed_count == end || env.channel.stopped()) break;
    send_spi_data(env, image_byte(run, offset + n));
    ++run.job.programmed_count;
    ++sent;
  }
  env.result.state.note_write((start + offset) & 0xFFFFFF, sent);
}

// Page programming in pieces of `piece` bytes (256: whole pages, 32: the
// small family), for `pages` pages at most.
void program_pages(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages,
                   uint32_t piece, bool mark_every_page) {
  QvxEnv& env = run.env;
  const uint64_t end = program_end(run);
  const uint32_t start = join_address(high, middle, low);
  ec::wprint(env.console, u"  Programing...    : ");
  for (uint32_t page = 0; page < pages; ++page) {
    if (run.job.programmed_count == end) break;
    for (uint32_t offset = 0; offset < kPageSize; offset += piece) {
      if (run.job.programmed_count == end) break;
      program_piece(run, start, page * kPageSize + offset, piece, end);
    }
    wait_spi_ready(env);
    if (env.channel.stopped()) return;
    if (mark_every_page || page % 16 == 0) show_mark(env);
  }
  spi_write_disable(env);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u" -- Programing OK. \n\n");
}

// Auto-address-increment programming, `width` (1 or 2) bytes per cycle.
void program_aai(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint8_t opcode,
                 uint32_t width) {
  QvxEnv& env = run.env;
  const uint64_t end = program_end(run);
  spi_write_enable(env);
  enter_follow_mode(env);
  send_spi_cmd(env, opcode);
  send_spi_address(env, high, middle, low);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u"  Programing...    : ");
  for (uint32_t p = 0; p < QVX_BLOCK_SIZE; p += width) {
    if (run.job.programmed_count == end) break;
    // The last cycle of an odd-length image on the word form carries the
    // final byte and 0xFF, which leaves the erased byte after it as it is.
    const uint32_t left = static_cast<uint32_t>(end - run.job.programmed_count);
    const uint32_t take = left < width ? left : width;
    if (!env.channel.stopped()) {
      env.result.state.note_write((join_address(high, middle, low) + p) & 0xFFFFFF, width);
    }
    for (uint32_t n = 0; n < width; ++n) {
      send_spi_data(env, n < take ? image_byte(run, p + n) : 0xFF);
    }
    wait_spi_ready(env);
    enter_follow_mode(env);
    send_spi_cmd(env, opcode);
    if (env.channel.stopped()) return;
    run.job.programmed_count += take;
    if (p % 4096 == 0) show_mark(env);
  }
  spi_write_disable(env);  // its write-disable opcode ends auto-increment mode
  wait_spi_ready(env);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u" -- Programing OK. \n\n");
}

}  // namespace

void program_aai_byte(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  program_aai(run, high, middle, low, SPI_AAI_BYTE, 1);
}

void program_aai_word(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  program_aai(run, high, middle, low, SPI_AAI_WORD, 2);
}

void program_block_pages(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  program_pages(run, high, middle, low, kBlockPages, kPageSize, false);
}

void program_area_pages(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages) {
  program_pages(run, high, middle, low, pages, kPageSize, run.options.bk);
}

void program_block_pages32(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  program_pages(run, high, middle, low, kBlockPages, 32, false);
}

void program_area_pages32(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low,
                          uint32_t pages) {
  program_pages(run, high, middle, low, pages, 32, false);
}

void program_step(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages) {
  switch (program_method(run.env.spi_device_id, run.env.sst_aai_byte)) {
    case ProgramMethod::aai_byte:
      return program_aai_byte(run, high, middle, low);
    case ProgramMethod::aai_word:
      return program_aai_word(run, high, middle, low);
    case ProgramMethod::pages32:
      if (pages == 0) return program_block_pages32(run, high, middle, low);
      return program_area_pages32(run, high, middle, low, pages);
    case ProgramMethod::pages:
      if (pages == 0) return program_block_pages(run, high, middle, low);
      return program_area_pages(run, high, middle, low, pages);
  }
}

}  // namespace qvx
