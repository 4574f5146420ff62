// The mode table of the program: the front end's modes and the flash
// engine's. Kept apart from the entry routine so that tests can run the
// entry with modes of their own.
#include "vendorutil/engine/flash_mode.h"
#include "vendorutil/frontend/modes.h"
#include "vendorutil/frontend/qvx_main.h"

namespace qvx {
namespace {

constexpr QvxModes REAL_MODES = {iFlashMode,   iSaveMode,    iTestMode,
                                 iProtectMode, iVersionMode, iChecksumMode};

}  // namespace

const QvxModes& qvx_modes() {
  return REAL_MODES;
}

int qvx_main(QvxEnv& env, int argc, char** argv) {
  return qvx_main(env, argc, argv, REAL_MODES);
}

}  // namespace qvx
