/*
 * Creates a uniquely named directory on construction, deletes its whole tree on destruction, and
 * builds paths inside it as plain strings.
 */
#pragma once
// A private temporary directory for sockets and machines, removed afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tests {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ecremote.XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made != nullptr) path_ = made;
  }
  ~TempDir() {
    std::error_code ignored;
    // The path is empty when mkdtemp failed; the error_code overload keeps a failed removal from
    // throwing.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tests
