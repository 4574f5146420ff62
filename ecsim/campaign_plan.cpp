/*
 * Turns the shape of a reference run into the list of runs to make after it: cuts at chosen port
 * accesses first, then faults. parse_kinds builds the KindChoice that plan_campaign works from,
 * and both check fault names against the kFaults table. One generator, seeded once per plan, feeds
 * the random cut points and then the bytes for stuck bits, so changing the cuts can move the stuck
 * bits under the same seed. phase_at and time_at lead from an access back to its phase and
 * modelled time.
 */
#include "ecsim/campaign_plan.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "sim/host/sim_machine.h"

namespace ecsim {
namespace {

// The sector lists of ReferenceShape hold byte addresses of sector starts, not sector numbers:
// pick_byte uses them directly as offsets into the reference image.
constexpr uint32_t kSector = 4096;

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// A byte of `sectors` whose value in the reference has bits `want` asks
// for, picked from the seed; false when there is none.
bool pick_byte(const std::vector<uint32_t>& sectors, const std::vector<uint8_t>& reference,
               bool want_zero_bits, std::mt19937_64& rng, uint32_t& address) {
  std::vector<uint32_t> candidates;
  for (uint32_t sector : sectors) {
    // Looks at every 61st byte, 68 in a full sector, and stops at the end of the image when a
    // sector reaches past it.
    for (uint32_t a = sector; a < sector + kSector && a < reference.size(); a += 61) {
      const uint8_t b = reference[a];
      if (want_zero_bits ? b != 0xFF : b != 0x00) candidates.push_back(a);
    }
  }
  if (candidates.empty()) return false;
  address = candidates[rng() % candidates.size()];
  return true;
}

uint8_t lowest_bit(uint8_t bits) {
  // Two's complement keeps just the lowest set bit: 0x0B gives 0x01, 0xF4 gives 0x04. Zero gives
  // zero, which pick_byte's choice of bytes rules out here.
  return static_cast<uint8_t>(bits & (~bits + 1));
}

// The faults a campaign plants, once each, in this order: a name (as
// --kinds and the report give it) and its setting; no setting for the
// stuck bits, which are picked where the reference run shows them.
struct PlantedFault {
  const char* name;
  const char* setting;
  // Read only when setting is null, to tell the two stuck-bit faults apart.
  bool stuck_program = false;
};
const PlantedFault kFaults[] = {
    {"busy", "fault.stuck_busy=1"},       {"silent", "fault.ec_silent=1"},
    {"ack-missing", "fault.ack=missing"}, {"ack-wrong", "fault.ack=wrong"},
    {"ack-stray", "fault.ack_noise=1"},   {"stale-byte", "fault.stale_byte=5a"},
    {"stuck-program", nullptr, true},     {"stuck-erase", nullptr, false},
};

}  // namespace

const char* cut_kind_name(CutKind kind) {
  switch (kind) {
    case CutKind::ec_dies:
      return "ec-dies";
    case CutKind::host_dies:
      return "host-dies";
    case CutKind::fault:
      return "fault";
  }
  return "?";
}

const std::vector<std::string>& fault_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const PlantedFault& fault : kFaults) all.emplace_back(fault.name);
    return all;
  }();
  return names;
}

KindChoice parse_kinds(const std::string& list) {
  KindChoice choice;
  choice.ec_dies = choice.host_dies = false;
  size_t start = 0;
  // With <= an empty list or a trailing comma still yields an empty word, which is refused as
  // unknown. The last word sets start to size + 1, which ends the loop.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string word = list.substr(start, comma - start);
    start = comma + 1;
    if (word == "ec-dies") {
      choice.ec_dies = true;
    } else if (word == "host-dies") {
      choice.host_dies = true;
    } else if (word == "faults") {
      for (const std::string& name : fault_names()) {
        // Names already chosen are passed over, so "busy,faults" runs busy once, and first.
        if (std::find(choice.faults.begin(), choice.faults.end(), name) == choice.faults.end()) {
          choice.faults.push_back(name);
        }
      }
    } else if (std::find(fault_names().begin(), fault_names().end(), word) != fault_names().end()) {
      if (std::find(choice.faults.begin(), choice.faults.end(), word) == choice.faults.end()) {
        choice.faults.push_back(word);
      }
    } else {
      std::string known = "ec-dies, host-dies, faults";
      for (const std::string& name : fault_names()) known += ", " + name;
      throw sim::Error("--kinds: unknown kind '" + word + "' (known: " + known + ")");
    }
  }
  return choice;
}

const CampaignPhase* phase_at(const ReferenceShape& shape, uint64_t access) {
  const CampaignPhase* found = nullptr;
  for (const CampaignPhase& phase : shape.phases) {
    // The last phase that starts at or before the access wins, which relies on phases being in
    // ascending order. An access in a gap between phases, or past the last one, goes to the phase
    // before it.
    if (phase.first <= access) found = &phase;
  }
  return found;
}

uint64_t time_at(const ReferenceShape& shape, uint64_t access) {
  const CampaignPhase* phase = phase_at(shape, access);
  if (!phase) return 0;
  // A phase of one access, or one without duration, cannot be interpolated; the check also
  // prevents a division by zero.
  if (phase->last <= phase->first || phase->end_ns <= phase->start_ns) return phase->start_ns;
  // Linear within the phase: with accesses 101 to 201 over 1000 to 3000 ns, access 151 is 50/100
  // of the way, so 2000 ns. Accesses past the phase's last are held at its end.
  const uint64_t into = std::min(access, phase->last) - phase->first;
  const double share = static_cast<double>(into) / static_cast<double>(phase->last - phase->first);
  return phase->start_ns +
         static_cast<uint64_t>(share * static_cast<double>(phase->end_ns - phase->start_ns));
}

std::vector<PlannedRun> plan_campaign(const ReferenceShape& shape, uint64_t points, uint64_t seed,
                                      const KindChoice& kinds,
                                      const std::vector<uint8_t>& reference) {
  std::vector<PlannedRun> runs;
  std::vector<CutKind> cut_kinds;
  if (kinds.ec_dies) cut_kinds.push_back(CutKind::ec_dies);
  if (kinds.host_dies) cut_kinds.push_back(CutKind::host_dies);
  std::mt19937_64 rng(seed);
  if (!cut_kinds.empty() && shape.accesses > 0 && points > 0) {
    std::set<uint64_t> chosen;
    for (const CampaignPhase& phase : shape.phases) {
      chosen.insert(phase.first);
      chosen.insert(phase.last);
    }
    // Phase ends are kept even when they outnumber points. With points 40 and 12 distinct ends,
    // room is 28: 14 even steps, then 14 at random.
    const uint64_t room = points > chosen.size() ? points - chosen.size() : 0;
    const uint64_t even = room - room / 2;
    for (uint64_t i = 1; i <= even; ++i) {
      // Steps leave out both ends of the run: 1000 accesses and 4 steps give 200, 400, 600, 800.
      // Short runs can round down to 0, hence the floor of 1, as accesses count from 1.
      chosen.insert(std::max<uint64_t>(1, shape.accesses * i / (even + 1)));
    }
    // At random until the count is reached (a run shorter than the count
    // has every access once).
    std::uniform_int_distribution<uint64_t> any(1, shape.accesses);
    // The cap at shape.accesses lets the loop below end: the set drops duplicates, so it could
    // never hold more distinct draws than there are accesses.
    const uint64_t wanted =
        std::min<uint64_t>(std::max<uint64_t>(points, chosen.size()), shape.accesses);
    while (chosen.size() < wanted) chosen.insert(any(rng));
    size_t i = 0;
    for (uint64_t point : chosen) {
      PlannedRun run;
      // The set iterates in ascending order, so with both kinds chosen neighbouring points
      // alternate between them; a point gets one kind, not both.
      run.kind = cut_kinds[i++ % cut_kinds.size()];
      run.point = point;
      runs.push_back(run);
    }
  }
  for (const std::string& name : kinds.faults) {
    PlannedRun run;
    run.kind = CutKind::fault;
    run.fault.name = name;
    std::vector<std::string>& s = run.fault.settings;
    const PlantedFault* fault = nullptr;
    for (const PlantedFault& f : kFaults) {
      if (name == f.name) fault = &f;
    }
    if (fault == nullptr) throw sim::Error("no campaign fault is named '" + name + "'");
    if (fault->setting != nullptr) {
      s = {fault->setting};
    } else {
      // Bits that stay 1 where the image wants a 0; bits that stay 0 where
      // it wants a 1 (and the erase must give one).
      const bool program = fault->stuck_program;
      uint32_t address = 0;
      if (!pick_byte(program ? shape.programmed_sectors : shape.erased_sectors, reference, program,
                     rng, address)) {
        continue;  // the run writes or erases nothing such a bit would show in
      }
      // For a reference byte 0xF4 at 0x1003d, the stuck program bit is the lowest 0, giving
      // "1003d:1"; the stuck erase bit is the lowest 1, giving "1003d:4".
      const uint8_t mask = program ? lowest_bit(static_cast<uint8_t>(~reference[address]))
                                   : lowest_bit(reference[address]);
      s = {std::string(program ? "fault.stuck_program=" : "fault.stuck_erase=") + hex(address) +
           ":" + hex(mask)};
    }
    runs.push_back(run);
  }
  return runs;
}

}  // namespace ecsim
