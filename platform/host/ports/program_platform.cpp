#include "platform/host/ports/program_platform.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace platform::host {

bool ProgramPlatform::open(std::string& error) {
  if (!platform_) platform_ = platform::host::open_platform_from_env(error);
  return platform_ != nullptr;
}

platform::host::Platform& ProgramPlatform::opened() {
  std::string error;
  if (!open(error)) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", program_, error.c_str());
    exit(platform::host::EXIT_PORTS_FAILED);
  }
  return *platform_;
}

int ProgramPlatform::finish_with(int exit_code) {
  return platform_ ? platform_->finish_with(exit_code) : exit_code;
}

}  // namespace platform::host
