#pragma once
// What a fault campaign runs: the reference run's shape (its length in port
// accesses and its phases, as the machine's record names them), the cut
// points spread over it, and the faults tried once each.
#include <cstdint>
#include <string>
#include <vector>

namespace ecsim {

enum class CutKind { ec_dies, host_dies, fault };
const char* cut_kind_name(CutKind kind);  // "ec-dies", "host-dies", "fault"

// One phase of the reference run; accesses counted from 1, the run's first.
struct CampaignPhase {
  std::string name;  // entry, identify, erase, erase check, program, verify, leave, ...
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t start_ns = 0;  // modelled time from the run's start
  uint64_t end_ns = 0;
};

struct ReferenceShape {
  uint64_t accesses = 0;
  uint64_t duration_ns = 0;
  std::vector<CampaignPhase> phases;
  // What the run wrote and erased, by 4 KB sector of the flash.
  std::vector<uint32_t> programmed_sectors;
  std::vector<uint32_t> erased_sectors;
};

// A fault tried once: its name and the machine settings that make it.
struct CampaignFault {
  std::string name;  // busy, silent, ack-missing, ack-wrong, ack-stray, stale-byte, ...
  std::vector<std::string> settings;
};

struct PlannedRun {
  CutKind kind = CutKind::ec_dies;
  uint64_t point = 0;  // the access the cut comes at (1: the run's first); 0 for a fault
  CampaignFault fault;
};

// Which kinds a campaign runs, from --kinds ("ec-dies,host-dies,faults", or
// single fault names); throws sim::Error naming a word it does not know.
struct KindChoice {
  bool ec_dies = true;
  bool host_dies = true;
  std::vector<std::string> faults;  // names; every fault by default
};
KindChoice parse_kinds(const std::string& list);
const std::vector<std::string>& fault_names();

// The phase an access falls in, or null.
const CampaignPhase* phase_at(const ReferenceShape& shape, uint64_t access);
// The modelled time of an access, between its phase's start and end.
uint64_t time_at(const ReferenceShape& shape, uint64_t access);

// `points` cut points (at least the first and last access of every phase,
// the rest evenly spaced and at random from `seed`, half each), sorted,
// the cut kinds taken in turn; then each chosen fault once. `reference` is
// the flash a passed run leaves: a stuck bit goes where it would show.
std::vector<PlannedRun> plan_campaign(const ReferenceShape& shape, uint64_t points, uint64_t seed,
                                      const KindChoice& kinds,
                                      const std::vector<uint8_t>& reference);

}  // namespace ecsim
