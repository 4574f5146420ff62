#pragma once
// Opening the files the tool reads (its settings, the image): only a
// regular file is opened, and a FIFO is opened without waiting for a
// writer, so that neither a device nor a FIFO can hang the tool or fill
// its memory.
#include <stdio.h>

#include <string>

namespace trellictool {

// `path` open for reading when it is a regular file, else null.
FILE* open_regular_file(const std::string& path);

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

}  // namespace trellictool
