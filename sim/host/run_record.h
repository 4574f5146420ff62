#pragma once
// What a machine remembers of the runs played on it, for `ecsim violations`
// and `ecsim report`: the protocol violations with the access that broke a
// rule (bounded), which 4 KB sectors were erased or programmed, and the run
// split into phases (normal mode, flash mode, identify, erase, program,
// read) with the modelled time and the port accesses each took. Kept beside
// the machine state and cleared by `ecsim reset`.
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
};

struct ViolationRecord {
  uint64_t access = 0;
  sim::ViolationKind kind{};
  uint32_t detail = 0;
  uint16_t port = 0;
  uint8_t value = 0;
  bool write = false;
  bool access_known = false;  // port/value/write filled from the access
};

struct Phase {
  std::string name;
  uint64_t first_access = 0;  // first access of the phase
  uint64_t last_access = 0;   // last access seen in it
  uint64_t start_ns = 0;      // modelled time when it began
  uint64_t end_ns = 0;        // modelled time of its last access
};

class RunRecord final : public sim::Observer {
 public:
  static constexpr size_t kMaxViolations = 1000;
  static constexpr size_t kMaxPhases = 512;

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

  // Forgets every run (the log setting stays).
  void clear();

  // The record as JSON text, and back; from_json_text throws Error naming
  // `where` when the record does not fit this chip.
  std::string to_json_text() const;
  void from_json_text(const std::string& text, const std::string& where);

 private:
  void mark(uint32_t address, uint32_t length, uint8_t flag);
  void begin_phase(const char* name, uint64_t first_access, uint64_t start_ns,
                   bool time_from_access);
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

  // Not saved: what the current run has seen last.
  sim::Access last_access_{};
  bool in_flash_mode_ = false;
  bool pending_start_ = false;             // the phase begun takes its time from its first access
  uint64_t transaction_start_access_ = 0;  // first access after the last SPI transaction
  uint64_t transaction_start_ns_ = 0;
  bool have_address_ = false;
  uint32_t last_address_ = 0;
};

// `ecsim violations`: one line per kept violation, then the count of those
// not kept when some were dropped; `total` is the machine's violation count.
std::string violations_listing(const RunRecord& record, uint64_t total);
std::string format_violation_record(const ViolationRecord& v);

}  // namespace sim
