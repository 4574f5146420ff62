#include "trellictool/config.h"

#include <stdio.h>

#include <memory>
#include <sstream>

#include "trellictool/regular_file.h"

namespace trellictool {
namespace {

// Exactly these six bytes count as whitespace; nothing at or above 0x80 does.
constexpr const char* kWhitespace = " \n\t\v\r\f";

// What a text-mode open gives on Windows: every CR LF pair becomes LF; a
// lone CR stays. Done here so the file reads the same on every platform.
std::string text_mode(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}

std::string cut_comment(const std::string& line, const std::string& comment) {
  return line.substr(0, line.find(comment));
}

}  // namespace

Config::Config(const std::string& filename, const std::string& delimiter,
               const std::string& comment)
    : delimiter_(delimiter), comment_(comment) {
  // Only a regular file, and no more of it than a settings file can be:
  // anything else (a device, a FIFO, a file past the bound) is a file the
  // settings cannot come from.
  std::unique_ptr<FILE, FileCloser> file(open_regular_file(filename));
  if (!file) throw File_not_found{filename};
  std::string raw(kMaxBytes + 1, '\0');
  raw.resize(fread(raw.data(), 1, raw.size(), file.get()));
  if (ferror(file.get()) || raw.size() > kMaxBytes) throw File_not_found{filename};
  file.reset();
  std::istringstream text(text_mode(raw));
  load_stream(text, *this);
}

std::string Config::read_text(const std::string& key) const {
  const auto found = contents_.find(key);
  if (found == contents_.end()) throw Key_not_found{key};
  return found->second;
}

int Config::read_int(const std::string& key) const {
  std::istringstream number(read_text(key));
  // Formatted extraction: an empty value leaves the 0 in place, a failed one
  // writes 0, an out-of-range one the nearest limit. The stream state is not
  // examined afterwards.
  int value = 0;
  number >> value;
  return value;
}

void Config::trim(std::string& text) {
  text.erase(0, text.find_first_not_of(kWhitespace));
  const size_t last = text.find_last_not_of(kWhitespace);
  text.erase(last == std::string::npos ? 0 : last + 1);
}

std::istream& load_stream(std::istream& is, Config& config) {
  const std::string& delimiter = config.delimiter_;
  const std::string& comment = config.comment_;
  std::string lookahead;  // a line read ahead that starts the next pair

  while (is || !lookahead.empty()) {
    std::string line;
    if (!lookahead.empty()) {
      line.swap(lookahead);
    } else {
      std::getline(is, line);
    }
    line = cut_comment(line, comment);
    const size_t split = line.find(delimiter);
    if (split == std::string::npos) continue;  // not a key line: dropped

    std::string key = line.substr(0, split);
    std::string value = line.substr(split + delimiter.size());

    // Lines without the delimiter that follow join the value.
    while (is) {
      if (!std::getline(is, lookahead)) {
        lookahead.clear();  // stream exhausted: nothing to join
        break;
      }
      std::string probe = lookahead;
      Config::trim(probe);
      if (probe.empty()) {  // a blank line ends the value and is used up
        lookahead.clear();
        break;
      }
      lookahead = cut_comment(lookahead, comment);
      if (lookahead.find(delimiter) != std::string::npos) break;  // next key line
      probe = lookahead;
      Config::trim(probe);
      if (!probe.empty()) value += '\n';
      value += lookahead;
      lookahead.clear();
    }

    Config::trim(key);
    Config::trim(value);
    config.contents_[key] = value;
  }
  return is;
}

}  // namespace trellictool
