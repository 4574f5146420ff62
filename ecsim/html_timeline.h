#pragma once
// The report's time line as inline SVG, readable in a screenshot or a
// print: bars placed in modelled time with a minimum width, each phase's
// name on its bar or on a label row beside it, an axis with ticks in
// modelled time, and markers above the bar for session starts, stops and
// violations.
#include <cstdint>
#include <string>
#include <vector>

#include "ecsim/report_facts.h"

namespace ecsim {

struct TimelineMarker {
  enum class Kind { session, stop, end, violation };
  Kind kind = Kind::violation;
  uint64_t time_ns = 0;
  std::string label;  // short, drawn beside the marker
  std::string title;  // the hover text
};

// `spans` in time order; `from_ns`..`to_ns` the axis's range, labelled in
// modelled time from 0 or, when `from_ns` is not 0, as time since then
// ("+2 ms"). `id` names the SVG element.
std::string timeline_svg(const std::vector<const PhaseSpan*>& spans, uint64_t from_ns,
                         uint64_t to_ns, const std::vector<TimelineMarker>& markers,
                         const std::string& id);

// The colour a phase is drawn in, by its name.
const char* phase_colour(const std::string& name);
// Whether text on that colour is best white.
bool phase_colour_dark(const std::string& name);

// "1.25 s", "12.5 ms", "340 µs", "800 ns".
std::string duration_text(uint64_t ns);

std::string html_escape(const std::string& text);

}  // namespace ecsim
