// A run record's JSON form: written with the machine, read back when the
// machine is loaded.
#include "sim/host/run_record.h"

#include <nlohmann/json.hpp>

#include "sim/host/sim_machine.h"

namespace sim {
namespace {

// Accepts unsigned integers only, so a negative number, a fraction or a quoted number throws just
// as a missing key does. The error names the place and the key.
uint64_t number(const nlohmann::json& in, const char* key, const std::string& where) {
  if (!in.contains(key) || !in.at(key).is_number_unsigned()) {
    throw Error(where + ": \"" + key + "\" is missing or not a number");
  }
  return in.at(key).get<uint64_t>();
}

}  // namespace

// Keys written here are read back by from_json_text, so the two change together. What the current
// run saw last is left out, as it has no meaning after a load.
std::string RunRecord::to_json_text() const {
  nlohmann::json out = nlohmann::json::object();
  out["log"] = log_;
  out["sessions"] = sessions_;
  static const char kDigits[] = "0123456789abcdef";
  std::string sectors;
  // One hex digit per sector keeps the map compact and its length equal to the sector count. A
  // sector both erased and programmed has flags 1 and 2 and becomes '3'.
  for (uint8_t flags : sectors_) sectors.push_back(kDigits[flags & 0x0F]);
  out["sectors"] = sectors;
  nlohmann::json list = nlohmann::json::array();
  for (const ViolationRecord& v : violations_) {
    nlohmann::json item = {
        {"access", v.access}, {"kind", static_cast<unsigned>(v.kind)}, {"detail", v.detail}};
    // The three access fields are written only when known. Their absence is itself information:
    // the reader takes a missing "port" to mean the access was never identified.
    if (v.access_known) {
      item["port"] = v.port;
      item["value"] = v.value;
      item["write"] = v.write;
    }
    list.push_back(item);
  }
  out["violations"] = list;
  nlohmann::json phases = nlohmann::json::array();
  for (const Phase& p : phases_) {
    phases.push_back({{"name", p.name},
                      {"first_access", p.first_access},
                      {"last_access", p.last_access},
                      {"start_ns", p.start_ns},
                      {"end_ns", p.end_ns}});
  }
  out["phases"] = phases;
  out["phases_not_kept"] = phases_not_kept_;
  return out.dump();
}

// Text that does not parse, or is not an object, throws before clear() and leaves the record as it
// was. After that point the old contents are gone and the fields are taken over one after another.
void RunRecord::from_json_text(const std::string& text, const std::string& where) {
  nlohmann::json in;
  try {
    in = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw Error(where + " does not parse: " + e.what());
  }
  if (!in.is_object()) throw Error(where + " is not an object");
  clear();
  log_ = in.value("log", false);
  // A missing counter starts at 0, but one that is present must be a valid number.
  sessions_ = in.contains("sessions") ? number(in, "sessions", where) : 0;
  const std::string sectors = in.value("sectors", std::string());
  // A missing or empty map leaves the zeros that clear() set, meaning no sector was touched.
  if (!sectors.empty()) {
    // A different length means the record was made for a flash of another size, and its digits
    // would fall on the wrong sectors.
    if (sectors.size() != sectors_.size()) {
      throw Error(where + ": \"sectors\" has " + std::to_string(sectors.size()) +
                  " entries; the flash has " + std::to_string(sectors_.size()) + " sectors");
    }
    for (size_t i = 0; i < sectors.size(); ++i) {
      const char c = sectors[i];
      // Three flags make 7 the highest valid digit. A fourth SectorFlag would need this range
      // widened, since the writer can already emit digits up to 'f'.
      if (c < '0' || c > '7')
        throw Error(where + ": \"sectors\" holds '" + std::string(1, c) + "'");
      sectors_[i] = static_cast<uint8_t>(c - '0');
    }
  }
  if (in.contains("violations")) {
    const nlohmann::json& list = in.at("violations");
    // The same limit that on_violation keeps while recording, so a loaded list never starts above
    // it.
    if (!list.is_array() || list.size() > kMaxViolations) {
      throw Error(where + ": \"violations\" must be a list of at most " +
                  std::to_string(kMaxViolations));
    }
    for (const nlohmann::json& item : list) {
      ViolationRecord v;
      v.access = number(item, "access", where + ".violations");
      const uint64_t kind = number(item, "kind", where + ".violations");
      // Checked before the cast, so that no value above the last accepted kind reaches the enum. A
      // kind added after this one must move the bound.
      if (kind > static_cast<uint64_t>(sim::ViolationKind::kAccessAfterPowerOff)) {
        throw Error(where + ".violations: unknown kind " + std::to_string(kind));
      }
      v.kind = static_cast<sim::ViolationKind>(kind);
      v.detail = static_cast<uint32_t>(number(item, "detail", where + ".violations"));
      // Once "port" is there, "value" is required as well, while a missing "write" counts as a
      // read.
      if (item.contains("port")) {
        v.port = static_cast<uint16_t>(number(item, "port", where + ".violations"));
        v.value = static_cast<uint8_t>(number(item, "value", where + ".violations"));
        v.write = item.value("write", false);
        v.access_known = true;
      }
      violations_.push_back(v);
    }
  }
  if (in.contains("phases")) {
    const nlohmann::json& list = in.at("phases");
    // begin_phase stops adding at this same limit, so a record it built passes.
    if (!list.is_array() || list.size() > kMaxPhases) {
      throw Error(where + ": \"phases\" must be a list of at most " + std::to_string(kMaxPhases));
    }
    for (const nlohmann::json& item : list) {
      Phase p;
      p.name = item.value("name", std::string("?"));
      p.first_access = number(item, "first_access", where + ".phases");
      p.last_access = number(item, "last_access", where + ".phases");
      p.start_ns = number(item, "start_ns", where + ".phases");
      p.end_ns = number(item, "end_ns", where + ".phases");
      phases_.push_back(p);
    }
  }
  phases_not_kept_ = in.contains("phases_not_kept") ? number(in, "phases_not_kept", where) : 0;
}

}  // namespace sim
