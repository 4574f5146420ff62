// UTF-16 shell arguments to a UTF-8 argv (see narrow_arguments.h).
#include "platform/uefi/support/narrow_arguments.h"

#include "ec/utf.h"

namespace platform::uefi {

size_t narrow_arguments_size(int argc, char16_t* const* argv) {
  // One pointer more than argc, for the closing null. For "ab" and "c" this gives 24 bytes of
  // pointers, then 3 and 2 bytes of text: 29.
  size_t size = (static_cast<size_t>(argc) + 1) * sizeof(char*);
  for (int i = 0; i < argc; ++i) size += ec::utf16_to_utf8(argv[i], nullptr, 0) + 1;
  return size;
}

char** build_narrow_arguments(int argc, char16_t* const* argv, void* block, size_t size) {
  auto** narrow = static_cast<char**>(block);
  // The texts start right behind the null pointer's place. Each step of length + 1 must match the
  // count in narrow_arguments_size.
  char* text = reinterpret_cast<char*>(narrow + argc + 1);
  char* end = static_cast<char*>(block) + size;
  for (int i = 0; i < argc; ++i) {
    size_t length = ec::utf16_to_utf8(argv[i], text, static_cast<size_t>(end - text));
    narrow[i] = text;
    text += length + 1;
  }
  narrow[argc] = nullptr;
  return narrow;
}

}  // namespace platform::uefi
