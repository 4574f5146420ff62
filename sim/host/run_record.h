#pragma once
// What a machine remembers of the runs played on it, for `ecsim violations`
// and `ecsim report`: the protocol violations with the access that broke a
// rule (bounded), which 4 KB sectors were erased, programmed or read, the
// run split into phases (normal mode, flash mode, identify, erase, erase
// check, program, verify, read) with the modelled time and the port
// accesses each took, and the sessions: each program that opened the
// machine, with its command line, backend, times and exit status. Kept
// beside the machine state and cleared by `ecsim reset`.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/chip_table.h"
#include "sim/core/events.h"

namespace sim {

constexpr uint32_t kSectorSize = 4096;

// Sector flags.
enum SectorFlag : uint8_t {
  kSectorErased = 0x01,
  kSectorProgrammed = 0x02,
  kSectorViolation = 0x04,  // a violation came while the flash worked here
  kSectorRead = 0x08,       // read back (erase check, verify, save)
};

struct ViolationRecord {
  uint64_t access = 0;
  sim::ViolationKind kind{};
  uint32_t detail = 0;
  uint16_t port = 0;
  uint8_t value = 0;
  bool write = false;
  bool access_known = false;  // port/value/write filled from the access
  uint64_t time_ns = 0;       // modelled time of that access
  uint64_t session = 0;       // the session it came in; 0: none recorded
};

struct Phase {
  std::string name;
  uint64_t first_access = 0;  // first access of the phase
  uint64_t last_access = 0;   // last access seen in it
  uint64_t start_ns = 0;      // modelled time when it began
  uint64_t end_ns = 0;        // modelled time of its last access
  uint64_t session = 0;       // the session it belongs to; 0: none recorded
};

// Who opened the machine: told when the session begins.
struct SessionStart {
  std::string program;  // "qvx"; empty when the program did not say
  std::vector<std::string> arguments;
  std::string backend;  // "sim:DIR", "served on unix:/tmp/nb.sock"
  std::string started;  // wall-clock time, UTC, "2024-05-01T12:00:00Z"
};

// How it ended: told at each save (the last one wins).
struct SessionEnd {
  std::string ended;  // wall-clock time, UTC
  bool exit_known = false;
  int exit_status = 0;
  std::string stop_line;  // the program's last failure line; empty: none
  // A served program tells who it is at its end; when given, these replace
  // the start's.
  std::string program;
  std::vector<std::string> arguments;
};

struct Session {
  uint64_t number = 0;  // 1, 2, ... in the order programs opened the machine
  SessionStart start;
  SessionEnd end;
  bool ended = false;  // saved at least once
  uint64_t first_access = 0;
  uint64_t last_access = 0;  // first_access - 1 when it made none
  uint64_t start_ns = 0;
  uint64_t end_ns = 0;
  uint64_t violations = 0;       // counted by the machine while it ran
  std::vector<uint8_t> sectors;  // sector flags of what this session did
  uint64_t accesses() const { return last_access + 1 - first_access; }
  // It ended with a failure line or a non-zero exit status.
  bool failed() const { return !end.stop_line.empty() || (end.exit_known && end.exit_status != 0); }
};

class RunRecord final : public sim::Observer {
 public:
  static constexpr size_t kMaxViolations = 1000;
  static constexpr size_t kMaxPhases = 512;
  // Sessions kept: the first, every failed one up to kMaxFailedSessions,
  // and the latest in the rest of the room.
  static constexpr size_t kMaxSessions = 64;
  static constexpr size_t kMaxFailedSessions = 32;
  // Longest program name, argument or stop line kept, and most arguments.
  static constexpr size_t kMaxText = 512;
  static constexpr size_t kMaxArguments = 32;

  explicit RunRecord(const sim::ChipPreset& chip);

  void on_access(const sim::Access& access) override;
  void on_event(const sim::Event& event) override;
  void on_violation(const sim::Violation& violation) override;

  const std::vector<ViolationRecord>& violations() const { return violations_; }
  const std::vector<uint8_t>& sectors() const { return sectors_; }
  const std::vector<Phase>& phases() const { return phases_; }
  // Phase changes that came after the list was full (merged into the last).
  uint64_t phases_not_kept() const { return phases_not_kept_; }

  // Whether runs on this machine leave a decoded log in its directory.
  bool log_enabled() const { return log_; }
  void set_log(bool on) { log_ = on; }
  uint64_t sessions() const { return sessions_; }
  uint64_t next_session() { return ++sessions_; }

  // A program opened the machine: what follows belongs to a new session.
  // `access_count`, `now_ns`, `violation_count` and `flash_mode` are the
  // machine's as it stands.
  void begin_session(SessionStart start, uint64_t access_count, uint64_t now_ns,
                     uint64_t violation_count, bool flash_mode);
  // The open session was saved: its end as it stands now.
  void end_session(const SessionEnd& end, uint64_t access_count, uint64_t now_ns,
                   uint64_t violation_count);
  const std::vector<Session>& session_list() const { return session_list_; }
  // The number of the session open now; 0 when none is.
  uint64_t open_session() const { return open_session_; }
  // Sessions left out of the list to make room (counted, not kept); the
  // numbers of those kept show where they were.
  uint64_t sessions_not_kept() const { return sessions_not_kept_; }

  // Forgets every run (the log setting stays).
  void clear();

  // The record as JSON text, and back; from_json_text throws Error naming
  // `where` when the record does not fit this chip.
  std::string to_json_text() const;
  void from_json_text(const std::string& text, const std::string& where);

 private:
  void mark(uint32_t address, uint32_t length, uint8_t flag);
  void begin_phase(std::string name, uint64_t first_access, uint64_t start_ns,
                   bool time_from_access, bool force = false);
  void enter_phase(const char* name);
  void transaction_phase(const char* name, const sim::Event& e);
  void spi_transaction(const sim::Event& event);

  const sim::ChipPreset& chip_;
  std::vector<ViolationRecord> violations_;
  std::vector<uint8_t> sectors_;
  std::vector<Phase> phases_;
  uint64_t phases_not_kept_ = 0;
  bool log_ = false;
  uint64_t sessions_ = 0;
  std::vector<Session> session_list_;
  uint64_t sessions_not_kept_ = 0;

  // Not saved: what the current run has seen last.
  sim::Access last_access_{};
  bool in_flash_mode_ = false;
  bool pending_start_ = false;             // the phase begun takes its time from its first access
  uint64_t transaction_start_access_ = 0;  // first access after the last SPI transaction
  uint64_t transaction_start_ns_ = 0;
  bool have_address_ = false;
  uint32_t last_address_ = 0;
  uint64_t open_session_ = 0;
  uint64_t session_violations_start_ = 0;
  bool session_phase_pending_ = false;  // the next access starts the session's first phase
  const char* flash_work_ = nullptr;    // erase or program: names the read that follows

  Session* current_session();
  // Drops one kept session to make room for the next.
  void make_room();
};

// `ecsim violations`: one line per kept violation, then the count of those
// not kept when some were dropped; `total` is the machine's violation count.
std::string violations_listing(const RunRecord& record, uint64_t total);
std::string format_violation_record(const ViolationRecord& v);

}  // namespace sim
