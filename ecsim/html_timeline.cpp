/*
 * Draws a run's phases as one SVG string, using the look table and the text helpers that come
 * before the drawing code. A time goes through one linear mapping to an x position, which bars and
 * markers share; ticks use the same scale, measured from the window's start. SVG paints in
 * document order, so the string is built in layers: bars, then the names beside them, then the
 * axis, then the markers on top. Nothing is kept between calls. Names, labels and titles pass
 * through the escaper before they enter the markup.
 */
#include "ecsim/html_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ecsim {
namespace {

// The drawing, in SVG user units (the element scales to the page width).
constexpr double kWidth = 1000;
constexpr double kLeft = 8;
constexpr double kRight = 8;
constexpr double kMarkerTop = 4;  // marker row
constexpr double kBarTop = 40;    // the bar
constexpr double kBarHeight = 26;
constexpr double kLabelRow = 15;  // each row of labels under the bar
// The axis position and the total height are computed from this, so another row moves them down by
// itself: three rows put the axis at y 121 and the height at 151.
constexpr int kLabelRows = 3;
constexpr double kMinBar = 4;       // the narrowest a phase is drawn
// Decides whether a name fits on its bar and where labels collide, so it has to follow the font
// size of the labels.
constexpr double kCharWidth = 6.6;  // 11 px sans-serif, a generous average
// Limits violations only; session, stop and end markers are not counted.
constexpr size_t kMaxMarkers = 60;

struct PhaseLook {
  const char* name;
  const char* colour;
  bool dark;  // white text on it
};

// One colour per phase; the legend and the phase tables use the same.
constexpr PhaseLook kPhaseLooks[] = {
    {"normal mode", "#9e9e9e", false}, {"flash mode", "#00838f", true},
    {"identify", "#6a1b9a", true},     {"erase", "#e0a800", false},
    {"erase check", "#ffcc80", false}, {"program", "#2e7d32", true},
    {"verify", "#1565c0", true},       {"read", "#64b5f6", false},
    {"powered off", "#424242", true},  {"later phases", "#bdbdbd", false},
};

// Exact match on the name. The result points into the constant table, so it stays valid; null
// means the name has no entry and callers must supply a fallback.
const PhaseLook* look(const std::string& name) {
  for (const PhaseLook& l : kPhaseLooks) {
    if (name == l.name) return &l;
  }
  return nullptr;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A tick step of 1, 2 or 5 times a power of ten, about `wanted` ticks.
double tick_step(double range, int wanted) {
  // The range must be above zero, or the logarithm has no usable value. A range of 7,000,000 with
  // 8 wanted gives raw 875,000 and power 100,000; 1, 2 and 5 times that are too small, so the step
  // is 1,000,000.
  const double raw = range / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * power) return m * power;
  }
  return 10 * power;
}

// One unit for the whole axis, the largest its span fills.
std::string tick_text(double ns, double range) {
  // The unit comes from the range and not from the tick's own value, so labels on one axis compare
  // directly: with a range of 2,500,000 ns, the tick at 500,000 reads "0.5 ms".
  const char* unit = "ns";
  double scale = 1;
  if (range >= 1e9) {
    unit = "s";
    scale = 1e9;
  } else if (range >= 1e6) {
    unit = "ms";
    scale = 1e6;
  } else if (range >= 1e3) {
    unit = "µs";
    scale = 1e3;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%g %s", ns / scale, unit);
  return text;
}

// Counts bytes, so a character of several UTF-8 bytes is taken as wider than it is drawn.
double text_width(const std::string& text) {
  return static_cast<double>(text.size()) * kCharWidth;
}

}  // namespace

// Works in a single pass, so the ampersands it inserts are not escaped again. The result fits
// element text and attributes in double quotes; a single quote passes unchanged.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// A name without an entry gets the same grey as "later phases", and dark text to go with it.
const char* phase_colour(const std::string& name) {
  const PhaseLook* l = look(name);
  return l ? l->colour : "#bdbdbd";
}

bool phase_colour_dark(const std::string& name) {
  const PhaseLook* l = look(name);
  return l && l->dark;
}

// Picks the unit from this value alone and keeps three significant digits: 1,234,567 ns becomes
// "1.23 ms". Below 1000 ns the count is exact.
std::string duration_text(uint64_t ns) {
  char text[48];
  const double v = static_cast<double>(ns);
  if (ns >= 1000000000) {
    std::snprintf(text, sizeof text, "%.3g s", v / 1e9);
  } else if (ns >= 1000000) {
    std::snprintf(text, sizeof text, "%.3g ms", v / 1e6);
  } else if (ns >= 1000) {
    std::snprintf(text, sizeof text, "%.3g µs", v / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%llu ns", static_cast<unsigned long long>(ns));
  }
  return text;
}

std::string timeline_svg(const std::vector<const PhaseSpan*>& spans, uint64_t from_ns,
                         uint64_t to_ns, const std::vector<TimelineMarker>& markers,
                         const std::string& id) {
  // Also keeps the divisions by the range and the logarithm in the tick step away from zero.
  if (to_ns <= from_ns) to_ns = from_ns + 1000;  // a run of no time still gets an axis
  const double inner = kWidth - kLeft - kRight;
  const double range = static_cast<double>(to_ns - from_ns);
  auto x_of = [&](uint64_t ns) {
    // Times outside the window land on its nearest edge. Clamping comes before the subtraction,
    // which is unsigned and would wrap for a time before the start.
    const double t = static_cast<double>(std::clamp(ns, from_ns, to_ns) - from_ns);
    return kLeft + inner * t / range;
  };
  const double labels_top = kBarTop + kBarHeight + 4;
  const double axis_top = labels_top + kLabelRows * kLabelRow + 6;
  const double height = axis_top + 30;

  std::string svg = "<svg class=\"timeline\" id=\"" + html_escape(id) + "\" viewBox=\"0 0 " +
                    number(kWidth) + " " + number(height) +
                    "\" role=\"img\" aria-label=\"phases in modelled time\">\n";
  // Bars, with their names on them where they fit.
  std::vector<double> row_end(kLabelRows, -1e9);
  std::string labels;
  for (const PhaseSpan* span : spans) {
    const std::string& name = span->phase->name;
    double x0 = x_of(span->start_ns);
    double x1 = std::max(x_of(span->end_ns), x0 + kMinBar);
    // A short phase at the very end is pushed left to keep its minimum width: one starting at x
    // 991 would end at 995, so it is drawn from 988 to 992.
    if (x1 > kWidth - kRight) {
      x1 = kWidth - kRight;
      x0 = std::min(x0, x1 - kMinBar);
    }
    // The start given here is the absolute modelled time, even where the axis counts from the
    // window's start.
    const std::string title = name + ": from " + duration_text(span->start_ns) + ", " +
                              duration_text(span->duration_ns()) + ", " +
                              std::to_string(span->accesses) + " port accesses";
    svg += "<rect class=\"phase\" x=\"" + number(x0) + "\" y=\"" + number(kBarTop) + "\" width=\"" +
           number(x1 - x0) + "\" height=\"" + number(kBarHeight) + "\" fill=\"" +
           phase_colour(name) + "\"><title>" + html_escape(title) + "</title></rect>\n";
    // Needs 8 units of padding: "erase" takes 33 units, so its bar must be at least 41 wide.
    if (text_width(name) + 8 <= x1 - x0) {
      svg += "<text class=\"on-bar\" x=\"" + number((x0 + x1) / 2) + "\" y=\"" +
             number(kBarTop + kBarHeight / 2 + 4) + "\" fill=\"" +
             (phase_colour_dark(name) ? "#fff" : "#111") + "\">" + html_escape(name) + "</text>\n";
      continue;
    }
    // Beside the bar: on the first label row with room, with a leader.
    const double at = std::min(x0, kWidth - kRight - text_width(name));
    for (int row = 0; row < kLabelRows; ++row) {
      // Keeps 6 units between neighbours in a row. If no row has room the label is left out, and
      // the name remains in the bar's title.
      if (row_end[row] + 6 > at) continue;
      row_end[row] = at + text_width(name);
      const double y = labels_top + (row + 1) * kLabelRow - 3;
      labels += "<line class=\"leader\" x1=\"" + number(x0 + 1) + "\" y1=\"" +
                number(kBarTop + kBarHeight) + "\" x2=\"" + number(x0 + 1) + "\" y2=\"" +
                number(y - 9) + "\"/><text class=\"beside\" x=\"" + number(at) + "\" y=\"" +
                number(y) + "\">" + html_escape(name) + "</text>\n";
      break;
    }
  }
  svg += labels;

  // The axis.
  const double step = tick_step(range, 8);
  svg += "<line class=\"axis\" x1=\"" + number(kLeft) + "\" y1=\"" + number(axis_top) + "\" x2=\"" +
         number(kWidth - kRight) + "\" y2=\"" + number(axis_top) + "\"/>\n";
  // Ticks from the axis's start: an axis that does not start at 0 (a
  // session's) counts from its start, "+2 ms".
  const char* sign = from_ns == 0 ? "" : "+";
  // The small tolerance keeps the last tick when repeated addition has drifted slightly past the
  // range.
  for (double t = 0; t <= range + step * 1e-9; t += step) {
    const double x = kLeft + inner * t / range;
    // Labels near either end are anchored inwards so that they stay within the drawing.
    const char* anchor = x < kLeft + 20 ? "start" : x > kWidth - kRight - 30 ? "end" : "middle";
    svg += "<line class=\"tick\" x1=\"" + number(x) + "\" y1=\"" + number(axis_top) + "\" x2=\"" +
           number(x) + "\" y2=\"" + number(axis_top + 5) + "\"/><text class=\"tick-label\" x=\"" +
           number(x) + "\" y=\"" + number(axis_top + 18) + "\" text-anchor=\"" + anchor + "\">" +
           sign + html_escape(tick_text(t, range)) + "</text>\n";
  }

  // Markers, above the bar; a line through the bar for stops. Violations
  // closer than a marker's width share one diamond ("V1-V3").
  std::vector<TimelineMarker> shown;
  size_t violations = 0;
  for (const TimelineMarker& m : markers) {
    if (m.kind == TimelineMarker::Kind::violation) {
      if (++violations > kMaxMarkers) continue;
      // Markers are expected in time order, since only the last one shown is compared. The group
      // keeps its first violation's time, so it cannot grow without limit: at x 100, 110 and 120
      // the second joins the first, and the third starts anew. A marker of another kind in between
      // also ends the group.
      if (!shown.empty() && shown.back().kind == m.kind &&
          x_of(m.time_ns) - x_of(shown.back().time_ns) < 14) {
        TimelineMarker& group = shown.back();
        const size_t dash = group.label.find('-');
        // Cuts at the dash to replace the group's end: "V1" becomes "V1-V2", then "V1-V3". Without
        // a dash the whole label is kept, so single labels must not contain one.
        group.label = group.label.substr(0, dash) + "-" + m.label;
        group.title += "\n" + m.title;
        continue;
      }
    }
    shown.push_back(m);
  }
  // In the last quarter of the width the text goes to the left of its marker, so that it does not
  // run off the edge.
  auto side = [&](double x, double& tx, const char*& anchor) {
    const bool right_half = x > kWidth * 0.75;
    anchor = right_half ? "end" : "start";
    tx = right_half ? x - 9 : x + 9;
  };
  for (const TimelineMarker& m : shown) {
    const double x = std::min(x_of(m.time_ns), kWidth - kRight);
    const std::string title = "<title>" + html_escape(m.title) + "</title>";
    double tx = 0;
    const char* anchor = "start";
    side(x, tx, anchor);
    switch (m.kind) {
      case TimelineMarker::Kind::session:
        // A session has only a line and no symbol, so its text moves in from 9 units to 3, on
        // whichever side it stands.
        svg += "<g class=\"m-session\"><line x1=\"" + number(x) + "\" y1=\"" + number(kMarkerTop) +
               "\" x2=\"" + number(x) + "\" y2=\"" + number(kBarTop + kBarHeight) +
               "\"/><text x=\"" + number(tx - (anchor[0] == 's' ? 6 : -6)) + "\" y=\"" +
               number(kMarkerTop + 10) + "\" text-anchor=\"" + anchor + "\">" +
               html_escape(m.label) + "</text>" + title + "</g>\n";
        break;
      case TimelineMarker::Kind::stop:
      case TimelineMarker::Kind::end: {
        const bool stop = m.kind == TimelineMarker::Kind::stop;
        // Stop and end share one shape, a triangle pointing down on a line through the bar; only
        // the class tells them apart.
        svg += std::string("<g class=\"") + (stop ? "m-stop" : "m-end") + "\"><line x1=\"" +
               number(x) + "\" y1=\"" + number(kMarkerTop + 16) + "\" x2=\"" + number(x) +
               "\" y2=\"" + number(kBarTop + kBarHeight + 2) + "\"/><path d=\"M" + number(x - 7) +
               " " + number(kMarkerTop + 12) + " L" + number(x + 7) + " " +
               number(kMarkerTop + 12) + " L" + number(x) + " " + number(kMarkerTop + 24) +
               " Z\"/><text x=\"" + number(tx) + "\" y=\"" + number(kMarkerTop + 22) +
               "\" text-anchor=\"" + anchor + "\">" + html_escape(m.label) + "</text>" + title +
               "</g>\n";
        break;
      }
      case TimelineMarker::Kind::violation:
        // The diamond's lower tip touches the top of the bar at the violation's time.
        svg += "<g class=\"m-violation\"><path d=\"M" + number(x) + " " + number(kBarTop - 14) +
               " L" + number(x + 6) + " " + number(kBarTop - 7) + " L" + number(x) + " " +
               number(kBarTop) + " L" + number(x - 6) + " " + number(kBarTop - 7) +
               " Z\"/><text x=\"" + number(tx) + "\" y=\"" + number(kBarTop - 4) +
               "\" text-anchor=\"" + anchor + "\">" + html_escape(m.label) + "</text>" + title +
               "</g>\n";
        break;
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace ecsim
