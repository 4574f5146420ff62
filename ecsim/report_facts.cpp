/*
 * Turns a run record's phases into time spans with access counts, and a sector's flag bits into
 * one state with a label and a key. phase_spans builds the list that phase_of searches by access
 * number. The spans point into the phase list, which must stay alive and unchanged while they are
 * used.
 */
#include "ecsim/report_facts.h"

#include <algorithm>

namespace ecsim {
namespace {

struct StateNames {
  const char* name;
  const char* key;
};

// In the order of SectorState.
constexpr StateNames kStateNames[kSectorStates] = {
    {"left alone", "left_alone"},
    {"read only", "read_only"},
    {"erased, not programmed", "erased"},
    {"programmed, not erased", "programmed"},
    {"erased and programmed", "erased_programmed"},
    {"violation while working here", "violation"},
};

}  // namespace

std::vector<PhaseSpan> phase_spans(const sim::RunRecord& record) {
  const std::vector<sim::Phase>& phases = record.phases();
  std::vector<PhaseSpan> spans;
  for (size_t i = 0; i < phases.size(); ++i) {
    const bool last = i + 1 == phases.size();
    PhaseSpan span;
    span.phase = &phases[i];
    span.index = i;
    span.start_ns = phases[i].start_ns;
    span.end_ns = last ? phases[i].end_ns : phases[i + 1].start_ns;
    // A phase that opens a session after a pause between programs ends at
    // its own last access, not at the next program's start.
    if (!last && phases[i + 1].session != phases[i].session) {
      span.end_ns = std::max(phases[i].start_ns, phases[i].end_ns);
    }
    // Phases starting at accesses 100 and 140 give the first one 40. The last phase includes its
    // own last access, and an inverted range gives 0 instead of wrapping.
    const uint64_t next = last ? phases[i].last_access + 1 : phases[i + 1].first_access;
    span.accesses = next > phases[i].first_access ? next - phases[i].first_access : 0;
    spans.push_back(span);
  }
  return spans;
}

const PhaseSpan* phase_of(const std::vector<PhaseSpan>& spans, uint64_t access) {
  // Steps back from the first span that starts after the access, so spans must be ordered by first
  // access. With starts 100 and 140, 120 gives the first span, 99 null, and 500 still the last.
  auto after = std::upper_bound(
      spans.begin(), spans.end(), access,
      [](uint64_t a, const PhaseSpan& span) { return a < span.phase->first_access; });
  if (after == spans.begin()) return nullptr;
  return &*(after - 1);
}

// Violation hides the other flags, and read shows only when nothing was written: read plus erased
// gives erased.
SectorState sector_state(uint8_t flags) {
  if (flags & sim::kSectorViolation) return SectorState::violation;
  const bool erased = flags & sim::kSectorErased;
  const bool programmed = flags & sim::kSectorProgrammed;
  if (erased && programmed) return SectorState::erased_programmed;
  if (programmed) return SectorState::programmed;
  if (erased) return SectorState::erased;
  if (flags & sim::kSectorRead) return SectorState::read;
  return SectorState::untouched;
}

const char* sector_state_name(SectorState state) {
  return kStateNames[static_cast<size_t>(state)].name;
}

const char* sector_state_key(SectorState state) {
  return kStateNames[static_cast<size_t>(state)].key;
}

bool sector_read_back(uint8_t flags) {
  return (flags & sim::kSectorRead) && (flags & (sim::kSectorErased | sim::kSectorProgrammed));
}

}  // namespace ecsim
