// qvx's command line: the input split at NUL bytes into arguments, walked
// and turned into a mode as qvx does before it touches anything.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "qvx/command_line/command_line.h"
#include "qvx/command_line/number_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1, "qvx");
  words.emplace_back();
  for (size_t i = 0; i < size && words.size() < 300; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  qvx::RunOptions options;
  const qvx::ParseResult result =
      qvx::parse_command_line(static_cast<int>(words.size()), argv.data(), options);
  if (result.status == qvx::ParseStatus::kOk) (void)qvx::select_mode(options);
  for (size_t i = 1; i < words.size(); ++i) {
    (void)qvx::parse_number(words[i].c_str(), 16);
    (void)qvx::parse_number32(words[i].c_str(), 10);
  }
  return 0;
}
