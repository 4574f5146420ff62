#pragma once
// Opens a file the bench appends to (a run's record, a trace, a session
// log) without ever waiting: a FIFO, device or directory under the name is
// refused at once instead of blocking the open or each write.
#include <string>

namespace sim {

// A descriptor of `path` opened for appending (created with `mode` when
// missing), or -1 with `error` saying why ("it is not a regular file", or
// the system's reason).
int open_for_append(const std::string& path, int mode, std::string& error);

// Appends `text` to `path` in one write (opened as above); false with
// `error` when the file could not be opened or took less than all of it.
bool append_to_file(const std::string& path, const std::string& text, std::string& error);

}  // namespace sim
