// version_info.exe FILE: the version resource of FILE as Windows itself
// reads it (the version API behind a file's properties), one line a field:
//   FILEVERSION a.b.c.d
//   PRODUCTVERSION a.b.c.d
//   FileVersion <text>
//   ProductVersion <text>
// in the file's first translation. Exit 0, or 3 when FILE has no readable
// version resource.
#include <windows.h>

#include <stdio.h>

namespace {

void print_version(const char* name, DWORD high, DWORD low) {
  printf("%s %lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
         static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
         static_cast<unsigned long>(LOWORD(low)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: version_info FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  static char data[1 << 16];
  if (size == 0 || size > sizeof data || !GetFileVersionInfoA(argv[1], 0, size, data)) {
    fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], GetLastError());
    return 3;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data, "\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD) {
    fprintf(stderr, "%s: no fixed version information\n", argv[1]);
    return 3;
  }
  print_version("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  print_version("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  WORD* translation = nullptr;
  if (!VerQueryValueA(data, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                      &length) ||
      length < 2 * sizeof(WORD)) {
    fprintf(stderr, "%s: no translation\n", argv[1]);
    return 3;
  }
  static const char* const keys[] = {"FileVersion", "ProductVersion"};
  for (const char* key : keys) {
    char query[96];
    snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1],
             key);
    char* text = nullptr;
    if (!VerQueryValueA(data, query, reinterpret_cast<void**>(&text), &length)) {
      fprintf(stderr, "%s: no %s\n", argv[1], key);
      return 3;
    }
    printf("%s %s\n", key, text);
  }
  return 0;
}
