// C-library-style file calls over the shell protocol (see std_files.h).
#include "platform/uefi/support/std_files.h"

#include <limits.h>
#include <stdint.h>

#include "ec/utf.h"

namespace platform::uefi {

// One slot of the open-file table; all zero means free. at_eof is set by a read that gets no bytes
// and cleared by a successful fseek, while failed stays set until fclose.
struct File {
  bool in_use;
  bool readable;
  bool writable;
  bool at_eof;
  bool failed;
  ShellFileHandle handle;
  ShellProtocol* shell;
};

namespace {

// Counts the terminator, so the longest path is 511 units.
constexpr size_t MAX_PATH_UNITS = 512;

File g_files[MAX_OPEN_FILES];
ShellProtocol* (*g_locator)() = nullptr;
void (*g_free_pool)(void*) = nullptr;
ShellProtocol* g_shell = nullptr;

// EFI error codes have the top bit set. Warnings do not, so a status such as 5 passes as success
// while 0x8000000000000005 fails.
constexpr bool failed(Status status) {
  return (status >> 63) != 0;
}

// Caches a shell that was found; after a failure g_shell is still null and the next call tries
// again.
ShellProtocol* shell() {
  if (g_shell == nullptr && g_locator != nullptr) g_shell = g_locator();
  return g_shell;
}

struct Mode {
  bool valid = false;
  bool read = false;
  bool write = false;
  bool create = false;     // create or empty the file
  bool exclusive = false;  // "x": create only; a file already there refuses the open
};

Mode parse_mode(const char* text) {
  Mode mode;
  if (text == nullptr) return mode;
  switch (text[0]) {
    case 'r':
      mode.read = true;
      break;
    case 'w':
      mode.write = true;
      mode.create = true;
      break;
    default:
      return mode;
  }
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (*p == '+') {
      mode.read = mode.write = true;
    } else if (*p == 'x' && mode.create) {
      mode.exclusive = true;
    } else if (*p != 'b') {
      return mode;
    }
  }
  mode.valid = true;
  return mode;
}

// The path as UTF-16 for the shell; false when it does not fit.
bool wide(const char* path, char16_t (&out)[MAX_PATH_UNITS]) {
  return path != nullptr && ec::utf8_to_utf16(path, out, MAX_PATH_UNITS) < MAX_PATH_UNITS;
}

// The file's EFI_FILE_INFO (give it back with release_info), or null.
FileInfoHead* file_info(ShellProtocol* sh, ShellFileHandle handle) {
  // Without a way to free the record it is not asked for. is_plain_file then says false, and with
  // it fopen, rename and remove fail.
  if (sh->GetFileInfo == nullptr || g_free_pool == nullptr) return nullptr;
  return static_cast<FileInfoHead*>(sh->GetFileInfo(handle));
}

void release_info(FileInfoHead* info) {
  if (info != nullptr) g_free_pool(info);
}

// True only when the shell says the open name is a file, not a directory.
bool is_plain_file(ShellProtocol* sh, ShellFileHandle handle) {
  FileInfoHead* info = file_info(sh, handle);
  // A missing record counts as not plain, so a name of unknown kind is neither opened nor deleted.
  const bool plain = info != nullptr && (info->attribute & FILE_ATTRIBUTE_DIRECTORY) == 0;
  release_info(info);
  return plain;
}

// The name part of a path: what follows its last '\', '/' or ':'.
const char16_t* base_name(const char16_t* path) {
  // "fs0:\dir\a.bin" gives "a.bin"; a path that ends in a separator gives an empty name.
  const char16_t* base = path;
  for (const char16_t* p = path; *p != u'\0'; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == u':') base = p + 1;
  }
  return base;
}

}  // namespace

void set_shell_locator(ShellProtocol* (*locator)(), void (*free_pool)(void* block)) {
  g_locator = locator;
  g_free_pool = free_pool;
  // Makes the next call use the new locator. Files already open keep the shell pointer stored in
  // their slot.
  g_shell = nullptr;
}

File* fopen(const char* path, const char* mode_text) {
  Mode mode = parse_mode(mode_text);
  char16_t wide_path[MAX_PATH_UNITS];
  if (!mode.valid || !wide(path, wide_path)) return nullptr;
  File* file = nullptr;
  for (File& slot : g_files) {
    if (!slot.in_use) {
      file = &slot;
      break;
    }
  }
  ShellProtocol* sh = shell();
  if (file == nullptr || sh == nullptr) return nullptr;

  // The firmware's file protocol wants read access alongside write access.
  uint64_t open_mode = FILE_MODE_READ | (mode.write ? FILE_MODE_WRITE : 0);
  ShellFileHandle handle = nullptr;
  if (mode.create) {
    // "w": an existing file is deleted first, so no old bytes survive past
    // the new end. If it cannot be deleted the open fails.
    if (!failed(sh->OpenFileByName(wide_path, &handle, open_mode))) {
      // A directory of that name is never deleted to make room, nor any
      // file when only a new one will do.
      if (mode.exclusive || !is_plain_file(sh, handle) || failed(sh->DeleteFile(handle))) {
        sh->CloseFile(handle);
        return nullptr;
      }
    }
    handle = nullptr;
    open_mode |= FILE_MODE_CREATE;
  }
  if (failed(sh->OpenFileByName(wide_path, &handle, open_mode))) return nullptr;
  if (!is_plain_file(sh, handle)) {
    sh->CloseFile(handle);
    return nullptr;
  }
  *file = File{true, mode.read, mode.write, false, false, handle, sh};
  return file;
}

size_t fread(void* buffer, size_t size, size_t count, File* file) {
  if (file == nullptr || !file->in_use || size == 0 || count == 0) return 0;
  // The division shows whether size * count would wrap, before the product is formed.
  if (!file->readable || count > SIZE_MAX / size) {
    file->failed = true;
    return 0;
  }
  size_t total = size * count;
  size_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < total) {
    // The shell takes the wanted byte count in chunk and puts the real one there, so a short read
    // just goes round again.
    Uintn chunk = total - done;
    if (failed(file->shell->ReadFile(file->handle, &chunk, bytes + done))) {
      file->failed = true;
      break;
    }
    // Success with no bytes is how the shell reports the end of the file.
    if (chunk == 0) {
      file->at_eof = true;
      break;
    }
    done += chunk;
  }
  // Counts whole items: 10 bytes read with size 4 give 2, though the file position has moved by
  // all 10.
  return done / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, File* file) {
  if (file == nullptr || !file->in_use || size == 0 || count == 0) return 0;
  if (!file->writable || count > SIZE_MAX / size) {
    file->failed = true;
    return 0;
  }
  size_t total = size * count;
  size_t done = 0;
  // WriteFile's buffer parameter is not const, hence the cast.
  auto* bytes = static_cast<uint8_t*>(const_cast<void*>(buffer));
  while (done < total) {
    Uintn chunk = total - done;
    // A write that reports an error or makes no progress ends the call.
    if (failed(file->shell->WriteFile(file->handle, &chunk, bytes + done)) || chunk == 0) {
      file->failed = true;
      break;
    }
    done += chunk;
  }
  return done / size;
}

int fseek(File* file, long offset, int whence) {
  if (file == nullptr || !file->in_use) return -1;
  uint64_t base = 0;
  Status status = 0;
  switch (whence) {
    case UEFI_SEEK_SET:
      break;
    case UEFI_SEEK_CUR:
      status = file->shell->GetFilePosition(file->handle, &base);
      break;
    case UEFI_SEEK_END:
      status = file->shell->GetFileSize(file->handle, &base);
      break;
    default:
      return -1;
  }
  if (failed(status) || base > static_cast<uint64_t>(LONG_MAX)) return -1;
  long position = static_cast<long>(base);
  // position is not negative here, so neither side of the test can overflow. From the end of a
  // 100-byte file, -20 leads to 80 and -120 is refused.
  if (offset < 0 ? position + offset < 0 : position > LONG_MAX - offset) return -1;
  position += offset;
  if (failed(file->shell->SetFilePosition(file->handle, static_cast<uint64_t>(position)))) {
    return -1;
  }
  file->at_eof = false;
  return 0;
}

long ftell(File* file) {
  if (file == nullptr || !file->in_use) return -1;
  uint64_t position = 0;
  if (failed(file->shell->GetFilePosition(file->handle, &position)) ||
      position > static_cast<uint64_t>(LONG_MAX)) {
    return -1;
  }
  return static_cast<long>(position);
}

int fclose(File* file) {
  if (file == nullptr || !file->in_use) return UEFI_EOF;
  // The slot is cleared below whatever the shell answers, so a failed close does not use up a
  // table entry.
  Status status = file->shell->CloseFile(file->handle);
  *file = File{};
  return failed(status) ? UEFI_EOF : 0;
}

int feof(File* file) {
  // A read that takes exactly the remaining bytes leaves this 0; the next read, which gets none,
  // sets it.
  return file != nullptr && file->in_use && file->at_eof ? 1 : 0;
}

int ferror(File* file) {
  return file != nullptr && file->in_use && file->failed ? 1 : 0;
}

int rename(const char* from, const char* to) {
  char16_t wide_from[MAX_PATH_UNITS];
  char16_t wide_to[MAX_PATH_UNITS];
  ShellProtocol* sh = shell();
  if (sh == nullptr || !wide(from, wide_from) || !wide(to, wide_to)) return -1;
  if (sh->SetFileInfo == nullptr) return -1;
  const uint64_t rw = FILE_MODE_READ | FILE_MODE_WRITE;
  ShellFileHandle handle = nullptr;
  if (failed(sh->OpenFileByName(wide_from, &handle, rw))) return -1;
  FileInfoHead* info = file_info(sh, handle);
  // The source is checked and its record built before the target is touched, so a missing source
  // leaves the target in place.
  if (info == nullptr || (info->attribute & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    release_info(info);
    sh->CloseFile(handle);
    return -1;
  }
  // The new record: the same head, the new name.
  const char16_t* name = base_name(wide_to);
  size_t units = 0;
  while (name[units] != u'\0') ++units;
  // Aligned for the head's 64-bit fields, with room for the longest name that wide() lets through
  // and its terminator.
  alignas(8) uint8_t record[sizeof(FileInfoHead) + MAX_PATH_UNITS * sizeof(char16_t)];
  auto* head = reinterpret_cast<FileInfoHead*>(record);
  *head = *info;
  release_info(info);
  // For "a.bin" this is 80 + 6 * 2 = 92 bytes.
  head->size = sizeof(FileInfoHead) + (units + 1) * sizeof(char16_t);
  auto* name_field = reinterpret_cast<char16_t*>(record + sizeof(FileInfoHead));
  // Runs to units inclusive, to copy the terminator too.
  for (size_t i = 0; i <= units; ++i) name_field[i] = name[i];

  // The firmware refuses a name that is taken: the old file goes first.
  ShellFileHandle old = nullptr;
  if (!failed(sh->OpenFileByName(wide_to, &old, rw))) {
    if (!is_plain_file(sh, old) || failed(sh->DeleteFile(old))) {
      sh->CloseFile(old);
      sh->CloseFile(handle);
      return -1;
    }
  }
  const bool renamed = !failed(sh->SetFileInfo(handle, record));
  // Closed even when the rename failed, so the handle does not leak; success needs both calls.
  const bool closed = !failed(sh->CloseFile(handle));
  return renamed && closed ? 0 : -1;
}

int remove(const char* path) {
  char16_t wide_path[MAX_PATH_UNITS];
  ShellProtocol* sh = shell();
  if (sh == nullptr || !wide(path, wide_path)) return -1;
  ShellFileHandle handle = nullptr;
  if (failed(sh->OpenFileByName(wide_path, &handle, FILE_MODE_READ | FILE_MODE_WRITE))) return -1;
  if (!is_plain_file(sh, handle) || failed(sh->DeleteFile(handle))) {
    sh->CloseFile(handle);
    return -1;
  }
  // No CloseFile on this path: deleting a file also closes its handle.
  return 0;
}

}  // namespace platform::uefi
