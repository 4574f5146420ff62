#include "qvx/modes/checksum_mode.h"

#include <stdint.h>

#include "ec/format.h"
#include "qvx/env/whole_file.h"

namespace qvx {

int checksum_mode(QvxEnv& env, const RunOptions& options) {
  const char* path = options.checksum_path;
  QvxFile* file = env.files.fopen(path, "rb");
  if (file == nullptr) {
    ec::wprint(env.console, u"\n\rFile Open Fail!");
    return 1;
  }
  WholeFile contents;
  const LoadStatus status = load_whole_file(env, file, contents, QVX_ADDRESS_SPACE);
  if (status != LoadStatus::kOk) {
    env.files.fclose(file);
    report_load_failure(env, status, path);
    return 1;
  }
  uint16_t sum = 0;
  for (size_t i = 0; i < contents.length; ++i) sum = static_cast<uint16_t>(sum + contents.data[i]);
  ec::print(env.console, "\n\rEC file %s checksum : %04X", path, sum);
  env.files.fclose(file);
  release(env, contents);
  return 0;
}

}  // namespace qvx
