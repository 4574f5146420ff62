#pragma once
// The shell's UTF-16 arguments as a C main's UTF-8 argv, for programs
// written against StdLib's entry (qvx).
#include <stddef.h>

namespace platform::uefi {

// Bytes one block needs to hold argv (argc + 1 pointers, the last null)
// and the UTF-8 texts.
size_t narrow_arguments_size(int argc, char16_t* const* argv);
// Fills block (of narrow_arguments_size bytes, pointer-aligned) and returns
// the argv inside it.
char** build_narrow_arguments(int argc, char16_t* const* argv, void* block, size_t size);

}  // namespace platform::uefi
