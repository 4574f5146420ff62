#include "platform/host/trellictool_uefi/lazy_platform.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace platform::host {

platform::host::Platform& LazyPlatform::open() {
  if (!platform_) {
    std::string error;
    platform_ = platform::host::open_platform_from_env(error);
    if (!platform_) {
      fflush(stdout);
      fprintf(stderr, "TrellicToolUefi: %s\n", error.c_str());
      exit(platform::host::EXIT_PORTS_FAILED);
    }
  }
  return *platform_;
}

int LazyPlatform::finish_with(int exit_code) {
  return platform_ ? platform_->finish_with(exit_code) : exit_code;
}

}  // namespace platform::host
