#pragma once
// ecsim's version line: "ecsim <version> (commit <commit>)".

namespace platform::host {

const char* ecsim_version_line();

}  // namespace platform::host
