// hello.exe: proof of the Windows build rules.
//
//   hello [word...]         prints its arguments, loads hello_plugin.dll,
//                           calls two exports, exits 0
//   hello exit <n> [...]    ... and exits with n
//   hello dll <name>        loads <name> instead (a missing DLL: exit 3)
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

using NameFunction = const char* (*)();
using MixFunction = uint32_t (*)(uint32_t, uint32_t);

}  // namespace

int main(int argc, char** argv) {
  std::printf("hello: argc=%d\n", argc);
  for (int i = 1; i < argc; ++i) std::printf("hello: argv[%d]=<%s>\n", i, argv[i]);
  std::printf("hello: pointer size %u\n", static_cast<unsigned>(sizeof(void*)));

  std::wstring dll = L"hello_plugin.dll";
  int exit_code = 0;
  if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) exit_code = std::atoi(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "dll") == 0) {
    dll.assign(argv[2], argv[2] + std::strlen(argv[2]));
  }

  HMODULE module = LoadLibraryW(dll.c_str());
  if (module == nullptr) {
    std::printf("hello: cannot load %ls (error %lu)\n", dll.c_str(), GetLastError());
    return 3;
  }
  auto name = reinterpret_cast<NameFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "hello_plugin_name")));
  auto mix = reinterpret_cast<MixFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "hello_plugin_mix")));
  if (name == nullptr || mix == nullptr) {
    std::printf("hello: %ls lacks the expected exports\n", dll.c_str());
    FreeLibrary(module);
    return 4;
  }
  std::printf("hello: loaded %s, mix(7, 9)=%u\n", name(), static_cast<unsigned>(mix(7, 9)));
  FreeLibrary(module);
  std::fflush(stdout);
  return exit_code;
}
