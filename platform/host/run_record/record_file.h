#pragma once
// Appending one record line to a file that runs on several machines may
// share: opened with O_APPEND, the whole line in one write, so lines of
// concurrent runs never interleave.
#include <string>

namespace platform::host {

// Appends `line` (ending in '\n'). False with `error` when the file could
// not be opened or the write was refused or cut short.
[[nodiscard]] bool append_record_line(const std::string& path, const std::string& line,
                                      std::string& error);

}  // namespace platform::host
