#include "ec/run_result.h"

namespace ec {
namespace {

void copy_text(char* out, size_t capacity, const char* text) {
  size_t i = 0;
  if (text != nullptr) {
    for (; text[i] != '\0' && i + 1 < capacity; ++i) out[i] = text[i];
  }
  out[i] = '\0';
}

void widen(bool& seen, uint32_t& first, uint32_t& last, uint32_t address, uint32_t length) {
  if (length == 0) return;
  const uint32_t end = address + (length - 1);
  if (!seen || address < first) first = address;
  if (!seen || end > last) last = end;
  seen = true;
}

}  // namespace

const char* outcome_name(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::none:
      break;
    case RunOutcome::flashed:
      return "flashed";
    case RunOutcome::verify_failed:
      return "verify_failed";
    case RunOutcome::stopped:
      return "stopped";
    case RunOutcome::refused:
      return "refused";
    case RunOutcome::failed:
      return "failed";
    case RunOutcome::done:
      return "done";
    case RunOutcome::planned:
      return "planned";
  }
  return "none";
}

void StopState::note_erase(uint32_t address, uint32_t length) {
  widen(erased, erase_first, erase_last, address, length);
}

void StopState::note_write(uint32_t address, uint32_t length) {
  widen(written, write_first, write_last, address, length);
}

void StopState::note_difference(uint32_t address) {
  if (differs) return;
  differs = true;
  first_difference = address;
}

void RunResult::set_reason(const char* text) {
  copy_text(reason, sizeof reason, text);
}

void RunResult::note_spi_id(uint8_t manufacturer, uint8_t memory_type, uint8_t capacity) {
  spi_id_read = true;
  spi_id[0] = manufacturer;
  spi_id[1] = memory_type;
  spi_id[2] = capacity;
}

void RunResult::note_image(const char* name, const uint8_t* bytes, size_t length) {
  image.read = true;
  copy_text(image.name, sizeof image.name, name);
  image.size = length;
  sha256(bytes, length, image.sha256);
}

}  // namespace ec
