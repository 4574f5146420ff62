// The session record of a machine: any bytes as what a program tells it
// (program, arguments, backend, stop line, split at NUL bytes) must save
// and read back as given (cut only at a character boundary), and show as
// printable UTF-8.
#include <stddef.h>
#include <stdint.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/core/chip_table.h"
#include "sim/host/kept_text.h"
#include "sim/host/run_record.h"

namespace fuzz {

std::vector<std::string> fields(const std::string& input) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t nul = input.find('\0', start);
    parts.push_back(input.substr(start, nul == std::string::npos ? nul : nul - start));
    if (nul == std::string::npos) return parts;
    start = nul + 1;
  }
}

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// What the record keeps of `text`: the bound, cut before a split character.
void check_kept(const std::string& given, const std::string& kept) {
  check(kept == sim::cut_text(given, sim::RunRecord::kMaxText));
  check(kept.size() <= sim::RunRecord::kMaxText && given.compare(0, kept.size(), kept) == 0);
  check(!sim::is_utf8(given) || sim::is_utf8(kept));
  const std::string shown = sim::shown_text(kept);
  check(sim::is_utf8(shown));
  (void)nlohmann::json(shown).dump();  // an answer can always hold it
  std::string back;
  check(sim::unescape_text(sim::escape_text(kept), back) && back == kept);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::vector<std::string> parts =
      fuzz::fields(std::string(reinterpret_cast<const char*>(data), size));
  const sim::ChipPreset& chip = *sim::default_chip_preset();
  sim::RunRecord record(chip);
  sim::SessionStart start;
  start.program = parts[0];
  for (size_t i = 1; i + 2 < parts.size(); ++i) start.arguments.push_back(parts[i]);
  start.backend = parts.size() > 1 ? parts[parts.size() - 2] : std::string();
  start.started = "t";
  const sim::SessionStart given = start;
  record.begin_session(start, 0, 0, 0, false);
  sim::SessionEnd end;
  end.ended = "t";
  end.exit_known = true;
  end.exit_status = 1;
  end.stop_line = parts.back();
  record.end_session(end, 0, 0, 0);

  // Saved (the JSON text refuses nothing) and loaded into a fresh record.
  const std::string text = record.to_json_text();
  sim::RunRecord loaded(chip);
  loaded.from_json_text(text, "fuzz");
  fuzz::check(loaded.session_list().size() == 1);
  const sim::Session& s = loaded.session_list()[0];
  fuzz::check_kept(given.program, s.start.program);
  fuzz::check_kept(given.backend, s.start.backend);
  fuzz::check_kept(end.stop_line, s.end.stop_line);
  const size_t arguments = std::min(given.arguments.size(), sim::RunRecord::kMaxArguments);
  fuzz::check(s.start.arguments.size() == arguments);
  for (size_t i = 0; i < arguments; ++i) fuzz::check_kept(given.arguments[i], s.start.arguments[i]);
  // And saved again, the same text.
  fuzz::check(loaded.to_json_text() == text);
  return 0;
}
