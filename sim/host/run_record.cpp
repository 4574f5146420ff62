#include "sim/host/run_record.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "sim/host/kept_text.h"
#include "sim/host/sim_machine.h"

namespace sim {
namespace {

constexpr uint8_t kOpPageProgram = 0x02;
constexpr uint8_t kOpRead = 0x03;
constexpr uint8_t kOpFastRead = 0x0B;
constexpr uint8_t kOpRdid = 0x9F;
constexpr uint8_t kOpRes = 0xAB;
constexpr uint8_t kOpAaiWord = 0xAD;
constexpr uint8_t kOpAaiByte = 0xAF;

// The chip's table ends early at an entry with opcode 0. The result points into that table, and
// null means the opcode is not an erase on this chip.
const sim::EraseUnit* erase_unit(const sim::ChipPreset& chip, uint8_t opcode) {
  for (const sim::EraseUnit& unit : chip.erase) {
    if (unit.opcode == 0) break;
    if (unit.opcode == opcode) return &unit;
  }
  return nullptr;
}

}  // namespace

// The sector count is rounded up, so a flash of 4097 bytes would get 2 sectors. The preset is held
// by reference and must outlive the record.
RunRecord::RunRecord(const sim::ChipPreset& chip)
    : chip_(chip), sectors_((chip.size + kSectorSize - 1) / kSectorSize, 0) {}

void RunRecord::clear() {
  violations_.clear();
  std::fill(sectors_.begin(), sectors_.end(), 0);
  phases_.clear();
  phases_not_kept_ = 0;
  session_list_.clear();
  sessions_not_kept_ = 0;
  open_session_ = 0;
  session_phase_pending_ = false;
  pending_start_ = false;
  transaction_start_access_ = 0;
  flash_work_ = nullptr;
}

Session* RunRecord::current_session() {
  if (open_session_ == 0 || session_list_.empty()) return nullptr;
  Session& last = session_list_.back();
  return last.number == open_session_ ? &last : nullptr;
}

namespace {

std::string bounded(std::string text) {
  return cut_text(std::move(text), RunRecord::kMaxText);
}

std::vector<std::string> bounded(const std::vector<std::string>& list) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < list.size() && i < RunRecord::kMaxArguments; ++i) {
    kept.push_back(bounded(list[i]));
  }
  return kept;
}

}  // namespace

void RunRecord::begin_session(SessionStart start, uint64_t access_count, uint64_t now_ns,
                              uint64_t violation_count, bool flash_mode) {
  open_session_ = ++sessions_;
  // A machine loaded from its files knows its mode from its state, not from
  // the events of the run before.
  in_flash_mode_ = flash_mode;
  have_address_ = false;
  flash_work_ = nullptr;
  transaction_start_access_ = 0;
  session_phase_pending_ = true;
  session_violations_start_ = violation_count;
  last_access_.number = access_count;
  last_access_.time_ns = now_ns;
  if (session_list_.size() >= kMaxSessions) make_room();
  Session session;
  session.number = open_session_;
  start.program = bounded(start.program);
  start.arguments = bounded(start.arguments);
  start.backend = bounded(start.backend);
  session.start = std::move(start);
  session.first_access = access_count + 1;
  session.last_access = access_count;
  session.start_ns = now_ns;
  session.end_ns = now_ns;
  session.sectors.assign(sectors_.size(), 0);
  session_list_.push_back(std::move(session));
}

void RunRecord::make_room() {
  // The first session stays; of the others the oldest passed one goes, or
  // the oldest failed one when failed ones fill their share (or all).
  size_t failed = 0;
  for (size_t i = 1; i < session_list_.size(); ++i) failed += session_list_[i].failed();
  const bool drop_failed = failed >= kMaxFailedSessions || failed + 1 == session_list_.size();
  for (size_t i = 1; i < session_list_.size(); ++i) {
    if (session_list_[i].failed() != drop_failed) continue;
    session_list_.erase(session_list_.begin() + static_cast<std::ptrdiff_t>(i));
    ++sessions_not_kept_;
    return;
  }
}

void RunRecord::end_session(const SessionEnd& end, uint64_t access_count, uint64_t now_ns,
                            uint64_t violation_count) {
  Session* session = current_session();
  if (!session) return;
  session->ended = true;
  session->end = end;
  session->end.ended = bounded(end.ended);
  session->end.stop_line = bounded(end.stop_line);
  // A served program says who it is at its end.
  if (!end.program.empty()) {
    session->start.program = bounded(end.program);
    session->start.arguments = bounded(end.arguments);
  }
  session->end.program.clear();
  session->end.arguments.clear();
  session->violations = violation_count - std::min(violation_count, session_violations_start_);
  session->last_access = std::max(access_count, session->first_access - 1);
  session->end_ns = std::max(now_ns, session->start_ns);
}

void RunRecord::mark(uint32_t address, uint32_t length, uint8_t flag) {
  if (length == 0) return;
  const uint64_t first = address / kSectorSize;
  const uint64_t last = (static_cast<uint64_t>(address) + length - 1) / kSectorSize;
  Session* session = current_session();
  for (uint64_t s = first; s <= last && s < sectors_.size(); ++s) {
    sectors_[s] |= flag;
    if (session) session->sectors[s] |= flag;
  }
}

void RunRecord::begin_phase(std::string name, uint64_t first_access, uint64_t start_ns,
                            bool time_from_access, bool force) {
  if (!phases_.empty() && !force) {
    Phase& current = phases_.back();
    if (current.name == name && current.session == open_session_) return;
    if (first_access <= current.first_access && current.session == open_session_) {
      // The phase before had no access of its own: this one takes its place.
      first_access = current.first_access;
      start_ns = current.start_ns;
      phases_.pop_back();
      if (!phases_.empty() && phases_.back().name == name &&
          phases_.back().session == open_session_) {
        return;
      }
    }
  }
  if (phases_.size() >= kMaxPhases) {
    ++phases_not_kept_;
    phases_.back().name = "later phases";
    return;
  }
  if (!phases_.empty()) {
    Phase& before = phases_.back();
    before.last_access = first_access - 1;
    before.end_ns = std::max(before.start_ns, start_ns);
  }
  Phase phase;
  phase.name = name;
  phase.first_access = first_access;
  phase.last_access = first_access - 1;
  phase.start_ns = start_ns;
  phase.end_ns = start_ns;
  phase.session = open_session_;
  phases_.push_back(phase);
  pending_start_ = time_from_access;
}

// The last reported access belongs to the phase before, hence the + 1.
void RunRecord::enter_phase(const char* name) {
  begin_phase(name, last_access_.number + 1, last_access_.time_ns, true);
}

void RunRecord::on_access(const sim::Access& access) {
  if (session_phase_pending_) {
    session_phase_pending_ = false;
    // A session's phases are its own, even where the mode goes on.
    if (!phases_.empty() && phases_.back().session != open_session_) {
      const std::string mode = in_flash_mode_                         ? "flash mode"
                               : phases_.back().name == "powered off" ? "powered off"
                                                                      : "normal mode";
      begin_phase(mode, access.number, access.time_ns, true, true);
    }
  }
  if (phases_.empty()) {
    begin_phase(in_flash_mode_ ? "flash mode" : "normal mode", access.number, access.time_ns, true);
  }
  last_access_ = access;
  Phase& phase = phases_.back();
  if (pending_start_) {
    phase.start_ns = access.time_ns;
    pending_start_ = false;
  }
  phase.last_access = access.number;
  phase.end_ns = access.time_ns;
  if (access.number + 1 == transaction_start_access_) transaction_start_ns_ = access.time_ns;
  // Violations of this access came before it was reported.
  for (auto it = violations_.rbegin(); it != violations_.rend() && it->access == access.number;
       ++it) {
    it->port = access.port;
    it->value = access.value;
    it->write = access.write;
    it->access_known = true;
    it->time_ns = access.time_ns;
  }
}

// A transaction's event comes when it ends; the phase it opens began with
// the first access after the transaction before it.
void RunRecord::transaction_phase(const char* name, const sim::Event& e) {
  // Without a known boundary, or with one that lies after this event, there is nothing to date
  // back to, so the phase starts at the next access.
  if (transaction_start_access_ == 0 || transaction_start_access_ > e.access) {
    enter_phase(name);
  } else {
    begin_phase(name, transaction_start_access_, transaction_start_ns_, false);
  }
}

void RunRecord::spi_transaction(const sim::Event& e) {
  const bool addressed = (e.b & sim::kSpiAddressValid) != 0;
  if (addressed) {
    have_address_ = true;
    last_address_ = e.address;
  }
  const bool started = (e.b & sim::kSpiStarted) != 0;
  if (e.a == kOpRdid || e.a == kOpRes) {
    transaction_phase("identify", e);
  } else if (e.a == kOpRead || e.a == kOpFastRead) {
    // A read right after an erase checks it; one after programming verifies.
    transaction_phase(flash_work_ ? flash_work_ : "read", e);
    if (addressed) mark(e.address & (chip_.size - 1), e.count, kSectorRead);
  } else if (e.a == kOpPageProgram || e.a == kOpAaiWord || e.a == kOpAaiByte) {
    transaction_phase("program", e);
    flash_work_ = "verify";
    if (started && addressed) {
      const uint32_t length = e.a == kOpPageProgram ? e.count : (e.a == kOpAaiWord ? 2 : 1);
      mark(e.address, length, kSectorProgrammed);
    }
  } else if (const sim::EraseUnit* unit = erase_unit(chip_, e.a)) {
    transaction_phase("erase", e);
    flash_work_ = "erase check";
    if (started) {
      const uint32_t length = unit->size >= chip_.size ? chip_.size : unit->size;
      const uint32_t start =
          length == chip_.size ? 0 : (e.address & (chip_.size - 1) & ~(length - 1));
      mark(start, length, kSectorErased);
    }
  }
  // Status reads, write enable and the like belong to the phase around them.
  transaction_start_access_ = e.access + 1;
}

void RunRecord::on_event(const sim::Event& e) {
  switch (e.kind) {
    case sim::EventKind::kFlashMode:
      in_flash_mode_ = e.a != 0;
      have_address_ = false;
      flash_work_ = nullptr;
      enter_phase(in_flash_mode_ ? "flash mode" : "normal mode");
      transaction_start_access_ = e.access + 1;
      break;
    case sim::EventKind::kEcReset:
      in_flash_mode_ = false;
      have_address_ = false;
      flash_work_ = nullptr;
      enter_phase("normal mode");
      break;
    case sim::EventKind::kPowerOff:
      enter_phase("powered off");
      break;
    case sim::EventKind::kSpiTransaction:
      spi_transaction(e);
      break;
    default:
      break;
  }
}

void RunRecord::on_violation(const sim::Violation& v) {
  if (in_flash_mode_ && have_address_) mark(last_address_ & (chip_.size - 1), 1, kSectorViolation);
  if (violations_.size() >= kMaxViolations) return;
  ViolationRecord record;
  record.access = v.access;
  record.kind = v.kind;
  record.detail = v.detail;
  record.session = open_session_;
  record.time_ns = last_access_.time_ns;
  // A violation found while time passed (a pause) belongs to the access
  // already reported.
  if (v.access == last_access_.number && v.access != 0) {
    record.port = last_access_.port;
    record.value = last_access_.value;
    record.write = last_access_.write;
    record.access_known = true;
  }
  violations_.push_back(record);
}

std::string format_violation_record(const ViolationRecord& v) {
  char head[96];
  if (v.access_known) {
    std::snprintf(head, sizeof head, "#%" PRIu64 " %s 0x%04X %s 0x%02X", v.access,
                  v.write ? "W" : "R", v.port, v.write ? "<-" : "->", v.value);
  } else {
    std::snprintf(head, sizeof head, "#%" PRIu64 " (during a pause)", v.access);
  }
  char tail[32];
  std::snprintf(tail, sizeof tail, " (0x%02X)", v.detail);
  return std::string(head) + ": " + sim::violation_text(v.kind) + tail;
}

// `total` counts dropped violations too: with 1005 in total and 1000 kept, the last line says
// "1005 violations, 5 not kept". A total below the kept count yields no such remark.
std::string violations_listing(const RunRecord& record, uint64_t total) {
  std::string text;
  for (const ViolationRecord& v : record.violations()) text += format_violation_record(v) + "\n";
  const uint64_t kept = record.violations().size();
  const uint64_t not_kept = total > kept ? total - kept : 0;
  text += std::to_string(total) + " violation" + (total == 1 ? "" : "s");
  if (not_kept) {
    text += ", " + std::to_string(not_kept) + " not kept (only the first " +
            std::to_string(RunRecord::kMaxViolations) + " are kept)";
  }
  text += "\n";
  return text;
}

}  // namespace sim
