#pragma once
// The progress mark of every qvx bar.
#include "ec/format.h"
#include "vendorutil/engine/qvx_env.h"
#include "vendorutil/engine/qvx_wire.h"

namespace qvx {

inline void vShowMark(QvxEnv& env) {
  ec::wprint(env.console, u"%c", QVX_MARK);
}

}  // namespace qvx
