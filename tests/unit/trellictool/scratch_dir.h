#pragma once
// A private scratch directory for one test, removed afterwards; optionally
// the current directory while the test runs (the tool reads its settings
// from the current directory).
#include <filesystem>
#include <string>

namespace tests {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Writes `bytes` to `name` in binary, exactly.
  std::string write(const std::string& name, const std::string& bytes) const;
  // Makes this the current directory until the destructor.
  void enter();

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace tests
