#include "ec/stop_state.h"

#include "ec/format.h"

namespace ec {

void describe_stop_state(const StopState& s, const StopStateTexts& t, char* out, size_t capacity) {
  const char* mode = s.entry == FlashEntry::not_sent ? t.not_entered
                     : s.left                        ? t.left
                                                     : t.maybe_entered;
  char flash[96];
  if (s.verified) {
    snformat(flash, sizeof flash, "%s", t.verified);
  } else if (s.erased && s.written) {
    snformat(flash, sizeof flash, t.erased_written, s.erase_first, s.erase_last, s.write_first,
             s.write_last);
  } else if (s.erased) {
    snformat(flash, sizeof flash, t.erased, s.erase_first, s.erase_last);
  } else if (s.written) {
    snformat(flash, sizeof flash, t.written, s.write_first, s.write_last);
  } else {
    snformat(flash, sizeof flash, "%s", t.unchanged);
  }
  const char* next = s.verified                ? t.image_placed
                     : s.flash_changed()       ? t.run_again
                     : s.maybe_in_flash_mode() ? t.power_cycle
                                               : t.safe;
  snformat(out, capacity, t.line, mode, flash, next);
}

}  // namespace ec
