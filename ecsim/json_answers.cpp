/*
 * Builds ecsim's JSON answers as text from a loaded machine, a flash diff or the simulator's own
 * tables. The public functions at the end start an object with the version, add what the helpers
 * above them build, and pass it to text(), which puts the strings in their shown form and prints
 * it. The helpers return values without a version, so report_json can nest the same diff,
 * violation and show objects that the single commands answer with at top level. Keys print in the
 * order they are inserted, because Json is the ordered variant. The machine is only read, and no
 * state is kept between calls.
 */
#include "ecsim/json_answers.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "ecsim/report_facts.h"
#include "ecsim/report_verdict.h"
#include "sim/host/kept_text.h"
#include "sim/host/settings.h"

namespace ecsim {
namespace {

using Json = nlohmann::ordered_json;

// The version goes in first so that it prints first; merge() then adds behind it.
Json versioned() {
  Json out = Json::object();
  out["version"] = kJsonVersion;
  return out;
}

// The keys of `part` after those of `out`, in their order.
void merge(Json& out, const Json& part) {
  // A key that `out` already has keeps its place but takes the value from `part`, so a `part` with
  // its own "version" would replace the one from versioned().
  for (auto it = part.begin(); it != part.end(); ++it) out[it.key()] = it.value();
}

// Every text an answer holds (a machine folder, an image name, a kept
// argument) in its shown form, so that bytes that are not UTF-8 print as
// "\xHH" instead of failing the answer.
void shown_texts(Json& value) {
  if (value.is_string()) {
    value = sim::shown_text(value.get<std::string>());
  } else if (value.is_structured()) {
    // Iterating an object yields its values, so every nested string is reached while keys stay as
    // they are. Numbers, booleans and null match neither branch.
    for (Json& item : value) shown_texts(item);
  }
}

std::string text(Json out) {
  shown_texts(out);
  // dump() throws on a string that is not valid UTF-8, so the conversion has to come before it.
  // The 1 indents by one space a level.
  return out.dump(1) + "\n";
}

// Counts are numbers; every other value keeps the text `show` prints.
Json show_object(const sim::SimMachine& machine) {
  Json out = Json::object();
  for (const auto& [key, value] : machine.describe_fields()) {
    // Under 20 characters means at most 19 digits, and 9999999999999999999 is still below 2^64, so
    // stoull cannot overflow. ssid and chip_id stay text even when they are all digits, so that
    // their JSON type does not change with their value.
    const bool count = !value.empty() && value.size() < 20 &&
                       value.find_first_not_of("0123456789") == std::string::npos &&
                       key != "ssid" && key != "chip_id";
    if (count) {
      out[key] = std::stoull(value);
    } else {
      out[key] = value;
    }
  }
  return out;
}

Json diff_object(const sim::SimMachine& machine, const FlashDiff& diff, const ImagePlace& image) {
  Json out = Json::object();
  out["image"] = image.name;
  out["at"] = image.at;
  out["image_size"] = image.size;
  out["flash_size"] = machine.machine().flash_size();
  out["same"] = diff.equal();
  out["bytes_differ"] = diff.bytes_differ;
  // Null when nothing differs; front() is evaluated only for a diff that is not equal.
  out["first_difference"] = diff.equal() ? Json() : Json(diff.ranges.front().first);
  Json ranges = Json::array();
  for (const DiffRange& r : diff.ranges) {
    // `last` belongs to the range: first 256 and last 511 make 511 - 256 + 1 = 256 bytes. The cast
    // makes the sum 64 bits wide, so adding 1 cannot wrap.
    ranges.push_back({{"first", r.first},
                      {"last", r.last},
                      {"bytes", static_cast<uint64_t>(r.last) - r.first + 1},
                      {"differ", r.differ}});
  }
  out["ranges"] = ranges;
  out["sector_size"] = sim::kSectorSize;
  out["map"] = diff.map;
  return out;
}

Json violations_object(const sim::SimMachine& machine) {
  const sim::RunRecord& record = machine.record();
  const uint64_t total = machine.machine().violation_count();
  const uint64_t kept = record.violations().size();
  Json out = Json::object();
  out["total"] = total;
  out["kept"] = kept;
  // The counts are unsigned, so the test keeps the subtraction from wrapping. A total of 120 with
  // 100 kept gives 20; 3 with 3 kept gives 0.
  out["not_kept"] = total > kept ? total - kept : 0;
  Json list = Json::array();
  for (const sim::ViolationRecord& v : record.violations()) {
    Json item = Json::object();
    item["access"] = v.access;
    if (v.access_known) {
      item["write"] = v.write;
      item["port"] = v.port;
      item["value"] = v.value;
    } else {
      // The keys stay in place with null, so each item has the same shape and an unknown value
      // cannot be taken for a real 0 or false.
      item["write"] = nullptr;
      item["port"] = nullptr;
      item["value"] = nullptr;
    }
    item["kind"] = static_cast<unsigned>(v.kind);
    item["rule"] = sim::violation_text(v.kind);
    item["detail"] = v.detail;
    item["session"] = v.session;
    item["time_ns"] = v.time_ns;
    item["text"] = sim::format_violation_record(v);
    list.push_back(item);
  }
  out["list"] = list;
  return out;
}

// Each byte holds one sector's flags. A sector is counted in exactly one state, so the state
// counts add up to the number of sectors; "read_back" is counted independently and is not part of
// that sum.
Json sector_counts(const std::vector<uint8_t>& sectors) {
  uint64_t counts[kSectorStates] = {};
  uint64_t read_back = 0;
  for (uint8_t flags : sectors) {
    ++counts[static_cast<size_t>(sector_state(flags))];
    read_back += sector_read_back(flags);
  }
  Json out = Json::object();
  // States that no sector is in are written too, with 0.
  for (size_t i = 0; i < kSectorStates; ++i) {
    out[sector_state_key(static_cast<SectorState>(i))] = counts[i];
  }
  out["read_back"] = read_back;
  return out;
}

// One hex digit per sector, in sector order, from the low four bits: the bytes 0x00, 0x01, 0x0b
// become "01b".
std::string flags_text(const std::vector<uint8_t>& sectors) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t flags : sectors) text.push_back(kDigits[flags & 0x0F]);
  return text;
}

Json phase_object(const PhaseSpan& span) {
  return {{"name", span.phase->name},
          {"session", span.phase->session},
          {"start_ns", span.start_ns},
          {"duration_ns", span.duration_ns()},
          {"first_access", span.phase->first_access},
          {"accesses", span.accesses}};
}

Json session_object(const sim::Session& s, const std::vector<PhaseSpan>& spans) {
  Json out = Json::object();
  out["number"] = s.number;
  out["program"] = s.start.program;
  out["arguments"] = s.start.arguments;
  out["backend"] = s.start.backend;
  out["started"] = s.start.started;
  out["ended"] = s.ended ? Json(s.end.ended) : Json();
  // Null unless the session ended and its exit status is known, so a 0 here is a status that was
  // really recorded.
  out["exit_status"] = s.ended && s.end.exit_known ? Json(s.end.exit_status) : Json();
  out["stop_line"] = s.end.stop_line.empty() ? Json() : Json(s.end.stop_line);
  out["first_access"] = s.first_access;
  out["accesses"] = s.accesses();
  out["start_ns"] = s.start_ns;
  out["duration_ns"] = s.end_ns - s.start_ns;
  out["violations"] = s.violations;
  Json phases = Json::array();
  // Phases are named by index and not repeated here; their objects stand in the report's own
  // "phases" list.
  for (const PhaseSpan& span : spans) {
    if (span.phase->session == s.number) phases.push_back(span.index);
  }
  out["phases"] = phases;
  Json sectors = Json::object();
  sectors["flags"] = flags_text(s.sectors);
  sectors["counts"] = sector_counts(s.sectors);
  out["sectors"] = sectors;
  return out;
}

}  // namespace

std::string show_json(const sim::SimMachine& machine) {
  Json out = versioned();
  merge(out, show_object(machine));
  return text(out);
}

std::string settings_json() {
  Json list = Json::array();
  for (const sim::SettingLine& line : sim::setting_lines()) {
    list.push_back({{"key", line.key},
                    {"form", line.form},
                    {"meaning", line.meaning},
                    {"fault", line.fault},
                    {"set", line.live}});
  }
  Json out = versioned();
  out["settings"] = list;
  return text(out);
}

std::string presets_json() {
  size_t count = 0;
  const sim::ChipPreset* presets = sim::chip_presets(&count);
  Json list = Json::array();
  for (size_t i = 0; i < count; ++i) {
    char jedec[16];
    // Three two-digit bytes and two spaces take 8 characters and the terminator, well within the
    // 16.
    std::snprintf(jedec, sizeof jedec, "%02x %02x %02x", presets[i].jedec[0], presets[i].jedec[1],
                  presets[i].jedec[2]);
    // The first entry of the table is the one marked as default.
    list.push_back({{"name", presets[i].name},
                    {"jedec", jedec},
                    {"size", presets[i].size},
                    {"description", presets[i].description},
                    {"default", i == 0}});
  }
  Json out = versioned();
  out["presets"] = list;
  return text(out);
}

std::string diff_json(const sim::SimMachine& machine, const FlashDiff& diff,
                      const ImagePlace& image) {
  Json out = versioned();
  merge(out, diff_object(machine, diff, image));
  return text(out);
}

std::string violations_json(const sim::SimMachine& machine) {
  Json out = versioned();
  merge(out, violations_object(machine));
  return text(out);
}

std::string report_json(const sim::SimMachine& machine, const std::string& title,
                        const FlashDiff* diff, const ImagePlace& image) {
  const Verdict verdict = report_verdict(machine, diff, image.name);
  const sim::RunRecord& record = machine.record();
  const std::vector<PhaseSpan> spans = phase_spans(record);
  Json out = versioned();
  out["machine"] = title;
  out["verdict"] = verdict_name(verdict.word);
  Json checks = Json::array();
  for (const VerdictCheck& c : verdict.checks) {
    checks.push_back(
        {{"id", c.id}, {"ok", c.ok}, {"checked", c.known}, {"title", c.title}, {"words", c.words}});
  }
  out["checks"] = checks;
  const LeftState& s = verdict.state;
  out["left"] = {{"flash_mode", s.flash_mode},
                 {"channel", s.channel},
                 {"channel_at_power_on", s.channel_at_power_on},
                 {"channel_ok", s.channel_ok},
                 {"powered_off", s.powered_off},
                 {"keyboard_enabled", s.keyboard_enabled},
                 {"dead", s.dead}};
  // Null says that no image was compared, which differs from a diff object with "same" true.
  out["diff"] = diff ? diff_object(machine, *diff, image) : Json();
  Json sessions = Json::array();
  // Starting from 0, a first kept session 1 gives 1 - min(1, 1) = 0 left out. If 3 is followed by
  // 9, the result is 9 - min(9, 4) = 5, for sessions 4 to 8. The min keeps the unsigned
  // subtraction from wrapping.
  uint64_t previous = 0;
  for (const sim::Session& session : record.session_list()) {
    Json item = session_object(session, spans);
    // How many sessions were left out between the one kept before and this.
    item["left_out_before"] = session.number - std::min(session.number, previous + 1);
    previous = session.number;
    sessions.push_back(item);
  }
  out["sessions"] = sessions;
  out["sessions_not_kept"] = record.sessions_not_kept();
  Json phases = Json::array();
  for (const PhaseSpan& span : spans) phases.push_back(phase_object(span));
  out["phases"] = phases;
  out["phases_not_kept"] = record.phases_not_kept();
  // The same two forms as in each session object, here from the flags of the record as a whole.
  out["sectors"] = {{"sector_size", sim::kSectorSize},
                    {"flags", flags_text(record.sectors())},
                    {"counts", sector_counts(record.sectors())}};
  out["violations"] = violations_object(machine);
  out["show"] = show_object(machine);
  return text(out);
}

}  // namespace ecsim
