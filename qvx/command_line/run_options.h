#pragma once
// qvx's parsed command line: one instance per run. Every field starts as
// zero or false; the last argument that sets a field wins.
#include <stdint.h>

namespace qvx {

struct RunOptions {
  // Image file name as given; also the file after /VBF.
  const char* image_path = nullptr;
  // An image file name (not /VBF's file) was given: selects the flash mode.
  bool image_given = false;
  // Size in KB after the image file name, or the value of /S (one field).
  int32_t size_k = 0;
  // That size as it was typed, for messages: size_k saturates at the 32-bit
  // range. Null when no size was given.
  const char* size_text = nullptr;

  bool bk = false;
  bool mn = false;
  bool bp = false;
  bool pb = false;
  bool t = false;
  bool s = false;
  bool c = false;
  bool e = false;
  bool j = false;
  bool k = false;

  // Value of /O, hexadecimal.
  int64_t base_offset = 0;

  bool v = false;
  bool vb = false;
  bool vbf = false;
  bool vc = false;
  // First value of /V (hexadecimal) and second (decimal).
  int64_t version_offset = 0;
  int64_t version_length = 0;
  // Argument after /VB.
  const char* version_text = nullptr;

  // The checksum mode's file: always the second command-line argument.
  const char* checksum_path = nullptr;
};

// The mode a parsed command line selects, in the order they are tried.
enum class RunMode { kFlash, kSave, kTest, kProtect, kVersion, kChecksum, kNone };

}  // namespace qvx
