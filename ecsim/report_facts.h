#pragma once
// The facts a report shows, worked out once for the HTML page and for
// `report --json`: each phase's span (to the start of the next), the state
// of each 4 KB sector, and where in the run a violation came.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/run_record.h"

namespace ecsim {

struct PhaseSpan {
  const sim::Phase* phase = nullptr;
  size_t index = 0;
  uint64_t start_ns = 0;
  uint64_t end_ns = 0;  // the next phase's start, or the last access
  uint64_t accesses = 0;
  uint64_t duration_ns() const { return end_ns > start_ns ? end_ns - start_ns : 0; }
};

std::vector<PhaseSpan> phase_spans(const sim::RunRecord& record);

// The phase an access fell in; null when none.
const PhaseSpan* phase_of(const std::vector<PhaseSpan>& spans, uint64_t access);

// A sector's state on the map, from its flags: one colour each.
enum class SectorState { untouched, read, erased, programmed, erased_programmed, violation };
constexpr size_t kSectorStates = 6;

SectorState sector_state(uint8_t flags);
const char* sector_state_name(SectorState state);  // "left alone", "read only", ...
const char* sector_state_key(SectorState state);   // "left_alone", "read_only", ...
// Written (erased or programmed) and read back afterwards or before.
bool sector_read_back(uint8_t flags);

}  // namespace ecsim
