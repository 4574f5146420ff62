// The DLL the Windows hello program loads by name and calls through
// GetProcAddress, as the Windows tool does with its port driver.
#include <stdint.h>

extern "C" {

__declspec(dllexport) const char* hello_plugin_name() {
  return "hello_plugin";
}

__declspec(dllexport) uint32_t hello_plugin_mix(uint32_t a, uint32_t b) {
  return (a * 31u) ^ (b + 0x5A5Au);
}

}  // extern "C"
