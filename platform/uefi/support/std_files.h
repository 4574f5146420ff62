#pragma once
// C-library-style file calls over EFI_SHELL_PROTOCOL, for programs written
// against StdLib's fopen/fread/fwrite/fseek/ftell/fclose. Paths are UTF-8
// and go to the shell as UTF-16, so shell mappings ("fs0:\x.bin") and the
// current directory work as in the shell.
//
// Modes: "r" (read), "r+" (read and write, the file must exist), "w" and
// "w+" (created, or emptied when it exists), "wx" and "w+x" (created; null
// when the name is taken); "b" is accepted and ignored.
// Other modes are refused. At most MAX_OPEN_FILES files are open at once.
// Only files open: a name that is a directory (or whose kind the shell
// cannot tell) gives null in every mode.
//
// Names live in platform::uefi so they never meet a hosted C library's.
#include <stddef.h>

#include "platform/uefi/support/shell_protocol.h"

namespace platform::uefi {

inline constexpr int UEFI_SEEK_SET = 0;
inline constexpr int UEFI_SEEK_CUR = 1;
inline constexpr int UEFI_SEEK_END = 2;
inline constexpr int UEFI_EOF = -1;
inline constexpr int MAX_OPEN_FILES = 8;

struct File;

// Null when the mode is not one of the above, the path does not convert,
// the shell protocol is not there, no slot is free or the shell refuses.
File* fopen(const char* path, const char* mode);
// Element counts, as the C library's; short on end of file or error.
size_t fread(void* buffer, size_t size, size_t count, File* file);
size_t fwrite(const void* buffer, size_t size, size_t count, File* file);
// 0 on success, -1 on failure (a negative position, an unknown whence).
int fseek(File* file, long offset, int whence);
// The position, or -1.
long ftell(File* file);
// 0, or UEFI_EOF when the shell reported an error (the file is closed all the same).
int fclose(File* file);
int feof(File* file);
int ferror(File* file);
// Gives `from` the name `to` (in the same directory), through the file
// protocol's SetInfo with the new name. A file already named `to` is
// deleted first, so the replacement is not atomic: should the rename then
// fail, `from` is kept and `to` is gone. 0 on success, -1 on failure.
int rename(const char* from, const char* to);
// Deletes a file; 0 on success, -1 on failure.
int remove(const char* path);

// Where the calls find the shell protocol, and how they give back the pool
// blocks its GetFileInfo hands out: the UEFI entry installs the firmware
// lookup and FreePool; tests install fakes. A failed lookup is retried at
// the next call, a successful one is kept.
void set_shell_locator(ShellProtocol* (*locator)(), void (*free_pool)(void* block));

}  // namespace platform::uefi
