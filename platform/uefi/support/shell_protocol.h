#pragma once
// The UEFI Shell's EFI_SHELL_PROTOCOL function table and the two protocols
// that carry a shell application's arguments, in the member order of the
// UEFI Shell's published interface. Only the members the programs call are
// typed; the others are placeholders that keep the offsets right.
//
// Free of efi.h, so that program code and host tests can include it.
#include <stddef.h>
#include <stdint.h>

#define UEFI_API __attribute__((ms_abi))

namespace platform::uefi {

static_assert(sizeof(void*) == 8, "the UEFI layer is for x64 only");

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

using ShellFileHandle = void*;
using Status = uint64_t;  // EFI_STATUS
using Uintn = uint64_t;   // UINTN on x64

// Open modes of OpenFileByName.
inline constexpr uint64_t FILE_MODE_READ = 0x1;
inline constexpr uint64_t FILE_MODE_WRITE = 0x2;
inline constexpr uint64_t FILE_MODE_CREATE = 0x8000000000000000ULL;

inline constexpr Guid SHELL_PROTOCOL_GUID = {
    0x6302d008, 0x7f9b, 0x4f30, {0x87, 0xac, 0x60, 0xc9, 0xfe, 0xf5, 0xda, 0x4e}};
inline constexpr Guid SHELL_PARAMETERS_PROTOCOL_GUID = {
    0x752f3136, 0x4e16, 0x4fdc, {0xa2, 0x2a, 0xe5, 0xf4, 0x68, 0x12, 0xf4, 0xca}};
// The older shell's per-image interface, still offered by some shells.
inline constexpr Guid SHELL_INTERFACE_GUID = {
    0x47c7b223, 0xc42a, 0x11d2, {0x8e, 0x57, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

struct ShellProtocol {
  void* Execute;
  void* GetEnv;
  void* SetEnv;
  void* GetAlias;
  void* SetAlias;
  void* GetHelpText;
  void* GetDevicePathFromMap;
  void* GetMapFromDevicePath;
  void* GetDevicePathFromFilePath;
  void* GetFilePathFromDevicePath;
  void* SetMap;
  void* GetCurDir;
  void* SetCurDir;
  void* OpenFileList;
  void* FreeFileList;
  void* RemoveDupInFileList;
  void* BatchIsActive;
  void* IsRootShell;
  void* EnablePageBreak;
  void* DisablePageBreak;
  void* GetPageBreak;
  void* GetDeviceName;
  // The EFI_FILE_INFO of an open file, from the pool (the caller frees it);
  // null on failure.
  void*(UEFI_API* GetFileInfo)(ShellFileHandle file_handle);
  Status(UEFI_API* SetFileInfo)(ShellFileHandle file_handle, const void* file_info);
  Status(UEFI_API* OpenFileByName)(const char16_t* file_name, ShellFileHandle* file_handle,
                                   uint64_t open_mode);
  Status(UEFI_API* CloseFile)(ShellFileHandle file_handle);
  Status(UEFI_API* CreateFile)(const char16_t* file_name, uint64_t file_attribs,
                               ShellFileHandle* file_handle);
  Status(UEFI_API* ReadFile)(ShellFileHandle file_handle, Uintn* read_size, void* buffer);
  Status(UEFI_API* WriteFile)(ShellFileHandle file_handle, Uintn* buffer_size, void* buffer);
  Status(UEFI_API* DeleteFile)(ShellFileHandle file_handle);
  Status(UEFI_API* DeleteFileByName)(const char16_t* file_name);
  Status(UEFI_API* GetFilePosition)(ShellFileHandle file_handle, uint64_t* position);
  Status(UEFI_API* SetFilePosition)(ShellFileHandle file_handle, uint64_t position);
  Status(UEFI_API* FlushFile)(ShellFileHandle file_handle);
  void* FindFiles;
  void* FindFilesInDir;
  Status(UEFI_API* GetFileSize)(ShellFileHandle file_handle, uint64_t* size);
  void* OpenRoot;
  void* OpenRootByHandle;
  void* ExecutionBreak;
  uint32_t MajorVersion;
  uint32_t MinorVersion;
  // Shell 2.1 and later.
  void* RegisterGuidName;
  void* GetGuidName;
  void* GetGuidFromName;
  void* GetEnvEx;
};
static_assert(offsetof(ShellProtocol, OpenFileByName) == 24 * 8);
static_assert(offsetof(ShellProtocol, GetFileSize) == 36 * 8);
static_assert(offsetof(ShellProtocol, MajorVersion) == 40 * 8);

// EFI_FILE_INFO as GetFileInfo gives it and SetFileInfo takes it: a
// fixed head, then the file's name (UTF-16, null-terminated). `size` is
// the whole record's byte count, name included.
struct FileInfoHead {
  uint64_t size;
  uint64_t file_size;
  uint64_t physical_size;
  uint8_t create_time[16];
  uint8_t last_access_time[16];
  uint8_t modification_time[16];
  uint64_t attribute;
};
static_assert(sizeof(FileInfoHead) == 80);
inline constexpr uint64_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

// Installed by the shell on each application's image handle.
struct ShellParametersProtocol {
  char16_t** Argv;
  Uintn Argc;
  ShellFileHandle StdIn;
  ShellFileHandle StdOut;
  ShellFileHandle StdErr;
};

// The older interface: only the leading members are used.
struct ShellInterface {
  void* ImageHandle;
  void* Info;
  char16_t** Argv;
  Uintn Argc;
};

}  // namespace platform::uefi
