#pragma once
// The argument walk of qvx: argv into RunOptions, and the choice of the one
// mode the options select. Nothing here prints or touches a port; the
// entry routine turns a failed walk into its message and exit value.
#include "qvx/command_line/run_options.h"

namespace qvx {

enum class ParseStatus {
  kOk,
  kWrongParameter,  // an unknown "/" option, or a value after an "R" argument
  kSizeLost,        // an image file name without a size after it
  kMissingValue,    // /S, /O, /V with one value, /VBF or /c as the last argument
  kBadNumber,       // a size, /S, /O or /V value that is not wholly a number
};

struct ParseResult {
  ParseStatus status = ParseStatus::kOk;
  // kMissingValue: the option as typed. kBadNumber: the value as typed.
  const char* option = nullptr;
  // kBadNumber: the base the value had to be written in (10 or 16).
  int base = 10;
};

// The walk looks at argv[1] up to argv[255] at most (a one-byte index);
// argv beyond that is treated as absent.
[[nodiscard]] ParseResult parse_command_line(int argc, char** argv, RunOptions& options);

RunMode select_mode(const RunOptions& options);

}  // namespace qvx
