// The C and C++ runtime pieces that compiled code expects and gnu-efi does
// not give us unasked.
//
// memcpy, memset, memmove, memcmp: the compiler emits calls to them for
// copies and clears. They are weak, because libefi's init.o carries a
// memcpy and memset of its own: if a program pulls that object in, its
// definitions win instead of clashing. This file is compiled with
// -fno-tree-loop-distribute-patterns so the loops below never turn back
// into calls to themselves.
//
// __cxa_pure_virtual: referenced by every vtable with a pure function.
//
// Deliberately absent: operator new/delete (only placement new is used;
// interfaces have protected non-virtual destructors, so a virtual destructor
// shows up as a link error), __cxa_atexit and __dso_handle (an object with a
// static destructor shows up as a link error), and global constructors
// (never run; add_efi_app refuses images that have them).
#include <stddef.h>
#include <stdint.h>

extern "C" {

__attribute__((weak)) void* memcpy(void* destination, const void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  while (count-- != 0) *d++ = *s++;
  return destination;
}

__attribute__((weak)) void* memset(void* destination, int value, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  while (count-- != 0) *d++ = static_cast<uint8_t>(value);
  return destination;
}

__attribute__((weak)) void* memmove(void* destination, const void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  if (d < s) {
    while (count-- != 0) *d++ = *s++;
  } else if (d > s) {
    d += count;
    s += count;
    while (count-- != 0) *--d = *--s;
  }
  return destination;
}

__attribute__((weak)) int memcmp(const void* left, const void* right, size_t count) {
  const auto* a = static_cast<const uint8_t*>(left);
  const auto* b = static_cast<const uint8_t*>(right);
  for (; count != 0; --count, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

// A pure virtual function was called through a half-built or broken
// object: nothing sensible can follow, so stop here rather than run on.
void __cxa_pure_virtual() {
  for (;;) __asm__ volatile("cli; hlt");
}

}  // extern "C"
