#pragma once
// qvx's parsed command line: one instance per run. Every field starts as
// zero or false; the last argument that sets a field wins.
#include <stdint.h>

namespace qvx {

struct RunOptions {
  // Image file name as given; also the file after /VBF.
  const char* ImagePath = nullptr;
  // An image file name (not /VBF's file) was given: selects the flash mode.
  bool ImageGiven = false;
  // Size in KB after the image file name, or the value of /S (one field).
  int32_t SizeK = 0;
  // That size as it was typed, for messages: SizeK saturates at the 32-bit
  // range. Null when no size was given.
  const char* SizeText = nullptr;

  bool BK = false;
  bool Mn = false;
  bool Bp = false;
  bool PB = false;
  bool T = false;
  bool S = false;
  bool c = false;
  bool e = false;
  bool j = false;
  bool k = false;

  // Value of /O, hexadecimal.
  int64_t BaseOffset = 0;

  bool V = false;
  bool VB = false;
  bool VBF = false;
  bool VC = false;
  // First value of /V (hexadecimal) and second (decimal).
  int64_t VersionOffset = 0;
  int64_t VersionLength = 0;
  // Argument after /VB.
  const char* VersionText = nullptr;

  // The checksum mode's file: always the second command-line argument.
  const char* ChecksumPath = nullptr;
};

// The mode a parsed command line selects, in the order they are tried.
enum class RunMode { kFlash, kSave, kTest, kProtect, kVersion, kChecksum, kNone };

}  // namespace qvx
