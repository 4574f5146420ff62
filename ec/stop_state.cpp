#include "ec/stop_state.h"

#include "ec/format.h"

namespace ec {

void describe_stop_state(const StopState& s, const StopStateTexts& t, char* out, size_t capacity) {
  // What the EC did before this run is not known: neither "not entered"
  // nor "unchanged" can be said.
  const bool earlier = s.earlier_run && t.earlier_mode != nullptr;
  const char* mode = earlier                           ? t.earlier_mode
                     : s.entry == FlashEntry::not_sent ? t.not_entered
                     : s.left                          ? t.left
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
    snformat(flash, sizeof flash, "%s", earlier ? t.earlier_flash : t.unchanged);
  }
  const bool tell_difference = s.differs && t.differs != nullptr;
  char difference[64] = "";
  if (tell_difference) snformat(difference, sizeof difference, t.differs, s.first_difference);
  const char* next = s.verified                                     ? t.image_placed
                     : tell_difference && t.check_failed != nullptr ? t.check_failed
                     : earlier && s.entry != FlashEntry::not_sent   ? t.earlier_left
                     : earlier                                      ? t.earlier_held
                     : s.flash_changed()                            ? t.run_again
                     : s.maybe_in_flash_mode()                      ? t.power_cycle
                                                                    : t.safe;
  char whole[160];
  snformat(whole, sizeof whole, "%s%s", flash, difference);
  snformat(out, capacity, t.line, mode, whole, next);
}

}  // namespace ec
