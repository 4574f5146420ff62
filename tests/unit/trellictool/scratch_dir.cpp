/*
 * Creates a uniquely named directory below the system's temporary directory, writes files into it,
 * and deletes the whole tree on destruction. After enter, the earlier current directory is put
 * back first, so that the process is not left standing in a deleted one.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace tests {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trellictool-XXXXXX").string();
  // Replaces the X characters in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The overloads taking an error code do not throw on filesystem errors, which matters inside a
  // destructor.
  std::error_code ignored;
  if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
  const std::string where = file(name);
  std::ofstream out(where, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + where);
  return where;
}

void ScratchDir::enter() {
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

}  // namespace tests
