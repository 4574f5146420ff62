#pragma once
// Key/value settings file: "key <delimiter> value" lines, comments, and
// continuation lines that join the value before them. Read whole at
// construction; nothing is ever written back.
#include <stddef.h>

#include <istream>
#include <map>
#include <string>

namespace trellictool {

class Config {
 public:
  // Thrown by value: the file could not be opened.
  struct File_not_found {
    std::string filename;
  };
  // Thrown by value: a lookup of a key that is not in the file.
  struct Key_not_found {
    std::string key;
  };

  // The most a settings file holds: a few keys, an image's path, comments.
  static constexpr size_t kMaxBytes = 1u << 20;

  // Opens `filename` (CR LF read as LF, as a text-mode open does) and loads
  // every pair in it. Throws File_not_found when it cannot be opened, is not
  // a regular file or is longer than kMaxBytes.
  Config(const std::string& filename, const std::string& delimiter, const std::string& comment);

  // The value text exactly as stored. Throws Key_not_found.
  std::string read_text(const std::string& key) const;
  // The value read as a decimal 32-bit integer (leading whitespace skipped,
  // reading stops at the first byte that cannot continue the number; no
  // number gives 0, out of range gives the nearest limit). Throws
  // Key_not_found.
  int read_int(const std::string& key) const;

  // Removes the six whitespace bytes " \n\t\v\r\f" from both ends, in place.
  static void trim(std::string& text);

  // Reads lines from `is` to its end and adds every pair found to `config`.
  friend std::istream& load_stream(std::istream& is, Config& config);

  // Keys in byte order (std::string compares its bytes as unsigned values).
  const std::map<std::string, std::string>& contents() const { return contents_; }

 private:
  std::string delimiter_;
  std::string comment_;
  std::map<std::string, std::string> contents_;
};

std::istream& load_stream(std::istream& is, Config& config);

}  // namespace trellictool
