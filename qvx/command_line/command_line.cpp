#include "qvx/command_line/command_line.h"

#include <stdint.h>

#include "qvx/command_line/number_parse.h"

namespace qvx {
namespace {

// The walk's index is one byte wide: argv[255] is the last one it reaches.
constexpr int LAST_ARGUMENT = 255;

// Character i of an argument, '\0' past its end (never reads beyond it).
char char_at(const char* text, int i) {
  for (int k = 0; k < i; ++k) {
    if (text[k] == '\0') return '\0';
  }
  return text[i];
}

bool two_chars(const char* arg, char a, char b) {
  return char_at(arg, 1) == a && char_at(arg, 2) == b;
}

class Walk {
 public:
  Walk(int argc, char** argv, RunOptions& options)
      : argc_(argc > LAST_ARGUMENT + 1 ? LAST_ARGUMENT + 1 : argc), argv_(argv), o_(options) {}

  ParseResult run() {
    int i = 1;
    while (i < argc_) {
      const char* arg = argv_[i];
      const char* previous = argv_[i - 1];
      if (arg[0] == '/') {
        if (arg[1] == 'V') return version_family(i);
        const int step = option(i);
        if (step <= 0) return result_;
        i += step;
        continue;
      }
      const char prev2 = char_at(previous, 1);
      if (prev2 == 'O' || prev2 == 'V') {
        ++i;  // the value of the option before it
        continue;
      }
      if (prev2 == 'R') return fail(ParseStatus::kWrongParameter, nullptr);
      // An image file name, then its size in KB.
      o_.image_path = arg;
      o_.image_given = true;
      const char* size = next(i);
      if (size == nullptr || size[0] == '/') return fail(ParseStatus::kSizeLost, nullptr);
      if (!number(size, 10)) return result_;
      o_.size_k = parse_number32(size, 10);
      o_.size_text = size;
      i += 2;
    }
    return result_;
  }

 private:
  const char* next(int i) const { return i + 1 < argc_ ? argv_[i + 1] : nullptr; }

  ParseResult fail(ParseStatus status, const char* option) {
    result_.status = status;
    result_.option = option;
    return result_;
  }

  // A value that is not wholly a number ends the walk: taken on trust it
  // would silently mean 0 or only its leading digits.
  bool number(const char* value, int base) {
    if (is_whole_number(value, base)) return true;
    fail(ParseStatus::kBadNumber, value);
    result_.base = base;
    return false;
  }

  // One "/" option other than the /V family; the number of arguments it
  // takes, or 0 when the walk ends here.
  int option(int i) {
    const char* arg = argv_[i];
    const char second = arg[1];
    if (second == 'S') {
      const char* value = next(i);
      if (value == nullptr) return fail(ParseStatus::kMissingValue, arg), 0;
      if (!number(value, 10)) return 0;
      o_.s = true;
      o_.size_k = parse_number32(value, 10);
      o_.size_text = value;
      return 2;
    }
    if (second == 'c') {
      // The checksum file is always the second argument of the command line.
      if (next(i) == nullptr) return fail(ParseStatus::kMissingValue, arg), 0;
      o_.c = true;
      o_.checksum_path = argv_[2];
      return 0;
    }
    if (two_chars(arg, 'B', 'K')) return o_.bk = true, 1;
    if (two_chars(arg, 'M', 'n')) return o_.mn = true, 1;
    if (two_chars(arg, 'B', 'p')) return o_.bp = true, 1;
    if (two_chars(arg, 'P', 'B')) return o_.pb = true, 1;
    if (second == 'T') return o_.t = true, 1;
    if (second == 'O') {
      // The value itself is passed over by the next step.
      const char* value = next(i);
      // An option where the offset belongs: the offset is missing, not 0.
      if (value == nullptr || value[0] == '/') return fail(ParseStatus::kMissingValue, arg), 0;
      if (!number(value, 16)) return 0;
      o_.base_offset = parse_number(value, 16);
      return 1;
    }
    if (second == 'j') return o_.j = true, 1;
    if (second == 'k') return o_.k = true, 1;
    if (second == 'e') return o_.e = true, 1;
    return fail(ParseStatus::kWrongParameter, nullptr), 0;
  }

  // /V, /VB, /VBF, /VC: the walk ends here.
  ParseResult version_family(int i) {
    const char* arg = argv_[i];
    const char* value = next(i);
    const char third = char_at(arg, 2);
    if (third == 'B') {
      if (char_at(arg, 3) == 'F') {
        if (value == nullptr) return fail(ParseStatus::kMissingValue, arg);
        o_.v = o_.vb = o_.vbf = true;
        o_.image_path = value;
        return result_;
      }
      o_.v = o_.vb = true;
      if (value != nullptr) o_.version_text = value;
      return result_;
    }
    if (third == 'C') {
      o_.v = o_.vc = true;
      return result_;
    }
    // An option in the place of the offset: plain /V, as the walk ends here.
    if (value != nullptr && value[0] != '/') {
      const char* length = i + 2 < argc_ ? argv_[i + 2] : nullptr;
      if (length == nullptr) return fail(ParseStatus::kMissingValue, arg);
      if (!number(value, 16) || !number(length, 10)) return result_;
      o_.version_offset = parse_number(value, 16);
      o_.version_length = parse_number(length, 10);
    }
    o_.v = true;
    return result_;
  }

  int argc_;
  char** argv_;
  RunOptions& o_;
  ParseResult result_;
};

}  // namespace

ParseResult parse_command_line(int argc, char** argv, RunOptions& options) {
  return Walk(argc, argv, options).run();
}

RunMode select_mode(const RunOptions& options) {
  if (options.image_given) return RunMode::kFlash;
  if (options.s) return RunMode::kSave;
  if (options.t) return RunMode::kTest;
  if (options.pb) return RunMode::kProtect;
  if (options.v) return RunMode::kVersion;
  if (options.c) return RunMode::kChecksum;
  return RunMode::kNone;
}

}  // namespace qvx
