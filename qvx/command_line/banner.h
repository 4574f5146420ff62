#pragma once
// The banner line and the usage text of qvx.
#include "qvx/env/qvx_env.h"

namespace qvx {

// Row 1: " QVE Flash Utility Version : 2.3.1a" (no line end).
void show_banner(QvxEnv& env);
// The banner and the usage text.
void show_usage(QvxEnv& env);

}  // namespace qvx
