// A run record's JSON form: written with the machine, read back when the
// machine is loaded.
#include "sim/host/run_record.h"

#include <nlohmann/json.hpp>

#include "sim/host/kept_text.h"
#include "sim/host/sim_machine.h"

namespace sim {
namespace {

// A kept text as JSON: whole UTF-8 as a string, anything else in its
// escaped form, {"escaped": "bad%ffname"}, so that every save succeeds and
// reads back the bytes it was given.
nlohmann::json stored(const std::string& text) {
  if (is_utf8(text)) return text;
  return nlohmann::json{{"escaped", escape_text(text)}};
}

std::vector<nlohmann::json> stored(const std::vector<std::string>& list) {
  std::vector<nlohmann::json> out;
  for (const std::string& text : list) out.push_back(stored(text));
  return out;
}

// A text as stored() writes it; false when `item` is neither form.
bool stored_text(const nlohmann::json& item, std::string& text) {
  if (item.is_string()) {
    text = item.get<std::string>();
    return true;
  }
  if (!item.is_object() || item.size() != 1 || !item.contains("escaped") ||
      !item.at("escaped").is_string()) {
    return false;
  }
  return unescape_text(item.at("escaped").get<std::string>(), text);
}

// Accepts unsigned integers only, so a negative number, a fraction or a quoted number throws just
// as a missing key does. The error names the place and the key.
uint64_t number(const nlohmann::json& in, const char* key, const std::string& where) {
  if (!in.contains(key) || !in.at(key).is_number_unsigned()) {
    throw Error(where + ": \"" + key + "\" is missing or not a number");
  }
  return in.at(key).get<uint64_t>();
}

std::string text_field(const nlohmann::json& in, const char* key, const std::string& where) {
  std::string text;
  if (!in.contains(key)) return text;
  if (!stored_text(in.at(key), text)) throw Error(where + ": \"" + key + "\" is not a text");
  return text;
}

std::vector<std::string> texts(const nlohmann::json& in, const char* key,
                               const std::string& where) {
  std::vector<std::string> list;
  if (!in.contains(key)) return list;
  const nlohmann::json& items = in.at(key);
  if (!items.is_array() || items.size() > RunRecord::kMaxArguments) {
    throw Error(where + ": \"" + key + "\" must be a list of at most " +
                std::to_string(RunRecord::kMaxArguments) + " texts");
  }
  for (const nlohmann::json& item : items) {
    std::string text;
    if (!stored_text(item, text)) {
      throw Error(where + ": \"" + key + "\" holds something not a text");
    }
    list.push_back(std::move(text));
  }
  return list;
}

constexpr char kDigits[] = "0123456789abcdef";

std::string sector_text(const std::vector<uint8_t>& sectors) {
  std::string text;
  for (uint8_t flags : sectors) text.push_back(kDigits[flags & 0x0F]);
  return text;
}

// One hex digit per sector; an empty text leaves `sectors` as it is.
void read_sectors(const std::string& text, std::vector<uint8_t>& sectors,
                  const std::string& where) {
  if (text.empty()) return;
  if (text.size() != sectors.size()) {
    throw Error(where + ": \"sectors\" has " + std::to_string(text.size()) +
                " entries; the flash has " + std::to_string(sectors.size()) + " sectors");
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!digit) throw Error(where + ": \"sectors\" holds '" + std::string(1, c) + "'");
    sectors[i] = static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
}

}  // namespace

std::string RunRecord::to_json_text() const {
  nlohmann::json out = nlohmann::json::object();
  out["log"] = log_;
  out["sessions"] = sessions_;
  out["sectors"] = sector_text(sectors_);
  nlohmann::json list = nlohmann::json::array();
  for (const ViolationRecord& v : violations_) {
    nlohmann::json item = {
        {"access", v.access}, {"kind", static_cast<unsigned>(v.kind)}, {"detail", v.detail}};
    if (v.access_known) {
      item["port"] = v.port;
      item["value"] = v.value;
      item["write"] = v.write;
    }
    item["time_ns"] = v.time_ns;
    item["session"] = v.session;
    list.push_back(item);
  }
  out["violations"] = list;
  nlohmann::json phases = nlohmann::json::array();
  for (const Phase& p : phases_) {
    phases.push_back({{"name", p.name},
                      {"first_access", p.first_access},
                      {"last_access", p.last_access},
                      {"start_ns", p.start_ns},
                      {"end_ns", p.end_ns},
                      {"session", p.session}});
  }
  out["phases"] = phases;
  out["phases_not_kept"] = phases_not_kept_;
  nlohmann::json sessions = nlohmann::json::array();
  for (const Session& s : session_list_) {
    nlohmann::json item = {{"number", s.number},
                           {"program", stored(s.start.program)},
                           {"arguments", stored(s.start.arguments)},
                           {"backend", stored(s.start.backend)},
                           {"started", stored(s.start.started)},
                           {"first_access", s.first_access},
                           {"last_access", s.last_access},
                           {"start_ns", s.start_ns},
                           {"end_ns", s.end_ns},
                           {"violations", s.violations},
                           {"sectors", sector_text(s.sectors)}};
    if (s.ended) {
      item["ended"] = stored(s.end.ended);
      if (s.end.exit_known) item["exit_status"] = s.end.exit_status;
      if (!s.end.stop_line.empty()) item["stop_line"] = stored(s.end.stop_line);
    }
    sessions.push_back(item);
  }
  out["session_list"] = sessions;
  out["sessions_not_kept"] = sessions_not_kept_;
  return out.dump();
}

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
  sessions_ = in.contains("sessions") ? number(in, "sessions", where) : 0;
  read_sectors(text_field(in, "sectors", where), sectors_, where);
  if (in.contains("violations")) {
    const nlohmann::json& list = in.at("violations");
    if (!list.is_array() || list.size() > kMaxViolations) {
      throw Error(where + ": \"violations\" must be a list of at most " +
                  std::to_string(kMaxViolations));
    }
    for (const nlohmann::json& item : list) {
      ViolationRecord v;
      v.access = number(item, "access", where + ".violations");
      const uint64_t kind = number(item, "kind", where + ".violations");
      if (kind > static_cast<uint64_t>(sim::ViolationKind::kAccessAfterPowerOff)) {
        throw Error(where + ".violations: unknown kind " + std::to_string(kind));
      }
      v.kind = static_cast<sim::ViolationKind>(kind);
      v.detail = static_cast<uint32_t>(number(item, "detail", where + ".violations"));
      if (item.contains("port")) {
        v.port = static_cast<uint16_t>(number(item, "port", where + ".violations"));
        v.value = static_cast<uint8_t>(number(item, "value", where + ".violations"));
        v.write = item.value("write", false);
        v.access_known = true;
      }
      if (item.contains("time_ns")) v.time_ns = number(item, "time_ns", where + ".violations");
      if (item.contains("session")) v.session = number(item, "session", where + ".violations");
      violations_.push_back(v);
    }
  }
  if (in.contains("phases")) {
    const nlohmann::json& list = in.at("phases");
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
      if (item.contains("session")) p.session = number(item, "session", where + ".phases");
      phases_.push_back(p);
    }
  }
  phases_not_kept_ = in.contains("phases_not_kept") ? number(in, "phases_not_kept", where) : 0;
  // Machines saved before sessions were recorded have none.
  if (in.contains("session_list")) {
    const nlohmann::json& list = in.at("session_list");
    const std::string at = where + ".session_list";
    if (!list.is_array() || list.size() > kMaxSessions) {
      throw Error(where + ": \"session_list\" must be a list of at most " +
                  std::to_string(kMaxSessions));
    }
    for (const nlohmann::json& item : list) {
      if (!item.is_object()) throw Error(at + " holds something not an object");
      Session s;
      s.number = number(item, "number", at);
      s.start.program = text_field(item, "program", at);
      s.start.arguments = texts(item, "arguments", at);
      s.start.backend = text_field(item, "backend", at);
      s.start.started = text_field(item, "started", at);
      s.first_access = number(item, "first_access", at);
      s.last_access = number(item, "last_access", at);
      s.start_ns = number(item, "start_ns", at);
      s.end_ns = number(item, "end_ns", at);
      s.violations = number(item, "violations", at);
      s.sectors.assign(sectors_.size(), 0);
      read_sectors(text_field(item, "sectors", at), s.sectors, at);
      s.ended = item.contains("ended");
      s.end.ended = text_field(item, "ended", at);
      if (item.contains("exit_status")) {
        if (!item.at("exit_status").is_number_integer()) {
          throw Error(at + ": \"exit_status\" is not a number");
        }
        s.end.exit_known = true;
        s.end.exit_status = item.at("exit_status").get<int>();
      }
      s.end.stop_line = text_field(item, "stop_line", at);
      session_list_.push_back(std::move(s));
    }
  }
  sessions_not_kept_ =
      in.contains("sessions_not_kept") ? number(in, "sessions_not_kept", where) : 0;
}

}  // namespace sim
