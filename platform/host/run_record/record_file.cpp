#include "platform/host/run_record/record_file.h"

#include "sim/host/append_file.h"

namespace platform::host {

bool append_record_line(const std::string& path, const std::string& line, std::string& error) {
  return sim::append_to_file(path, line, error);
}

}  // namespace platform::host
