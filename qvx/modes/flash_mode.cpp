#include "qvx/modes/flash_mode.h"

#include "ec/format.h"
#include "qvx/flash/block_plan.h"
#include "qvx/flash/flash_flow.h"
#include "qvx/flash/flash_job.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

// Flash addresses are 24 bits: a longer image would wrap onto block 0.
constexpr uint64_t kMaxImageLength = 0x1000000;
constexpr const char16_t* FILE_OPEN_FAIL = u"\n\rFile Open Fail!";

// Length of an open file: seek to its end, take the position, seek back.
bool file_length(QvxFiles& files, QvxFile* file, uint64_t& length) {
  if (files.fseek(file, 0, QVX_SEEK_END) != 0) return false;
  const long end = files.ftell(file);
  if (end < 0) return false;
  if (files.fseek(file, 0, QVX_SEEK_SET) != 0) return false;
  length = static_cast<uint64_t>(end);
  return true;
}

// Reads `length` bytes; false on a short read.
bool read_all(QvxFiles& files, QvxFile* file, uint8_t* buffer, uint64_t length) {
  uint64_t done = 0;
  while (done < length) {
    const size_t got = files.fread(buffer + done, 1, static_cast<size_t>(length - done), file);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

// Everything before the first port access of the flow; 0 when the job is
// ready, else the exit value.
int load_image(QvxEnv& env, const RunOptions& options, QvxFile* file, FlashJob& job) {
  if (!file_length(env.files, file, job.image_length)) {
    ec::wprint(env.console, u"\n\rFile Size Read Fail!\n\r");
    env.result.conclude(ec::RunOutcome::failed);
    return 1;
  }
  job.block_num = 0;
  job.max_block_num = (job.image_length + QVX_BLOCK_SIZE - 1) / QVX_BLOCK_SIZE;
  job.page_count = (job.image_length + 1023) / 1024;
  job.source_block = 0;
  job.programmed_count = 0;
  ec::wprint(env.console, u"\n\rFile Size: %dK\n", static_cast<int>(job.page_count));
  if (options.size_k != 0 && static_cast<uint64_t>(options.size_k) != job.page_count) {
    ec::print(env.console, "\n\rParamter NOT Match with File Size, Please try again!\n\n");
    return 1;
  }
  ec::wprint(env.console, u"\n\rBlockNum: %d,  MaxBlock: %d,   PageCount: %d\n",
             static_cast<int>(job.block_num), static_cast<int>(job.max_block_num),
             static_cast<int>(job.page_count));
  if (job.image_length > kMaxImageLength) {
    ec::wprint(env.console, u"\n\rImage larger than the 16 MB flash address space!\n\r");
    return 1;
  }
  if (options.mn && job.image_length != 0 && job.image_length % QVX_BLOCK_SIZE == 0) {
    // A /Mn image starts at 0x1000: a whole number of blocks would leave the
    // first block's main area erased and empty.
    ec::wprint(
        env.console,
        u"\n\r/Mn image length is a multiple of 64 KB: it must not hold the boot block!\n\r");
    return 1;
  }
  const PlanRefusal refusal = plan_before_flash_mode(options, job, env.chip_id);
  if (refusal != PlanRefusal::none) {
    ec::wprint(env.console, plan_refusal_text(refusal));
    note_reason(env, plan_refusal_text(refusal));
    return 1;
  }
  // An empty image has no block: the flow enters flash mode, identifies the
  // flash and leaves, erasing nothing. Nothing to allocate or read.
  if (job.image_length == 0) {
    env.result.note_image(options.image_path, nullptr, 0);
    return 0;
  }
  // Whole KB, tail 0xFF: the halved-image case reads the upper half up to
  // the rounded size.
  const uint64_t allocated = job.page_count * 1024;
  job.image_buffer = static_cast<uint8_t*>(env.memory.malloc(static_cast<size_t>(allocated)));
  if (job.image_buffer == nullptr) {
    ec::wprint(env.console, u"\n\rNot enough memory for the image (%ld bytes)!\n\r",
               job.image_length);
    env.result.conclude(ec::RunOutcome::failed);
    return 1;
  }
  job.buffer_length = allocated;
  for (uint64_t i = job.image_length; i < allocated; ++i) job.image_buffer[i] = 0xFF;
  if (!read_all(env.files, file, job.image_buffer, job.image_length)) {
    ec::wprint(env.console, u"\n\rFile Read Fail!\n\r");
    env.result.conclude(ec::RunOutcome::failed);
    return 1;
  }
  env.result.note_image(options.image_path, job.image_buffer,
                        static_cast<size_t>(job.image_length));
  return 0;
}

}  // namespace

int flash_mode(QvxEnv& env, const RunOptions& options) {
  QvxFile* file = env.files.fopen(options.image_path, "rb");
  if (file == nullptr) {
    ec::wprint(env.console, FILE_OPEN_FAIL);
    return 1;
  }
  FlashJob job;
  int result = load_image(env, options, file, job);
  if (result == 0) {
    FlashRun run{env, options, job};
    flash_flow(run);
    // A failed erase check or verify is a run that did not do its job.
    result = run.completed ? 0 : 1;
  }
  if (job.image_buffer != nullptr) env.memory.free(job.image_buffer);
  env.files.fclose(file);
  return result;
}

}  // namespace qvx
