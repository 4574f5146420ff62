#pragma once
// A file an ecsim command writes (`report -o FILE`). A regular file (or a
// new one) is written beside its name and renamed into place once every
// byte is on the disk, so a failed write leaves the old file as it was and
// no temporary file behind. Anything else that exists under the name (a
// device such as /dev/full, a FIFO, a link such as /dev/stdout) is written
// through in place: renaming over it would replace the device or the link.
#include <string>

namespace ecsim {

// Throws sim::Error with one line when any write, flush, close or the
// rename fails.
void write_output_file(const std::string& path, const std::string& text);

}  // namespace ecsim
