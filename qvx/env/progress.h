#pragma once
// The progress mark of every qvx bar.
#include "ec/format.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// The progress mark: U+2588 FULL BLOCK.
inline constexpr char16_t QVX_MARK = 0x2588;

inline void show_mark(QvxEnv& env) {
  ec::wprint(env.console, u"%c", QVX_MARK);
}

}  // namespace qvx
