/*
 * Builds the report page as one string, from top to bottom: flash map, phases, summary,
 * violations. The machine's run record supplies the sector flags, phases and kept violations,
 * while an optional FlashDiff adds outlines, a count and a sentence to the map section. Small
 * helpers turn sector flags and phase names into classes, words and colours, so that squares, bars
 * and tables agree with each other. Nothing is written to disk here and the machine is only read.
 */
#include "platform/host/ecsim/html_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace platform::host {
namespace {

using sim::kSectorErased;
using sim::kSectorProgrammed;
using sim::kSectorSize;
using sim::kSectorViolation;

constexpr size_t kSectorsPerRow = 32;
constexpr size_t kViolationsShown = 50;

// Makes text fit for both element content and attribute values. The attributes on this page are in
// double quotes, so '"' is replaced as well as the markup characters; a single quote passes
// through unchanged.
std::string escape(const std::string& text) {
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

std::string hex6(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%06" PRIx64, value);
  return buffer;
}

// One class per sector state; the colours are in the style sheet.
const char* sector_class(uint8_t flags) {
  // A violation outranks the other flags, because a square has one colour. An erased and
  // programmed sector with a violation gets "sv", and sector_words still names all three in its
  // tooltip.
  if (flags & kSectorViolation) return "sv";
  // Both flags have to be tested together before either alone, or this case could not be reached.
  if ((flags & kSectorErased) && (flags & kSectorProgrammed)) return "sep";
  if (flags & kSectorProgrammed) return "sp";
  if (flags & kSectorErased) return "se";
  return "sn";
}

// Words for the tooltip, joined by commas. Unlike sector_class this lists all that applies, so
// flags for erased and programmed with a map character of 'X' give "erased, programmed, differs
// from the image".
std::string sector_words(uint8_t flags, char diff) {
  std::string words;
  auto add = [&words](const char* w) { words += (words.empty() ? "" : ", ") + std::string(w); };
  if (flags & kSectorErased) add("erased");
  if (flags & kSectorProgrammed) add("programmed");
  if (!(flags & (kSectorErased | kSectorProgrammed))) add("left alone");
  if (flags & kSectorViolation) add("violation");
  if (diff == kMapDiffers || diff == kMapErased) add("differs from the image");
  return words;
}

// Matches the whole phase name exactly; a name not listed gets the grey at the end. The time line
// and the table both call this, which keeps a bar and its swatch in the same colour.
const char* phase_colour(const std::string& name) {
  if (name == "erase") return "#e0a800";
  if (name == "program") return "#66bb6a";
  if (name == "read") return "#1565c0";
  if (name == "identify") return "#6a1b9a";
  if (name == "flash mode") return "#00838f";
  if (name == "powered off") return "#424242";
  return "#9e9e9e";
}

// The class names sn, se, sp, sep and sv have to match what sector_class returns. The difference
// mark d is a border rather than a colour, so it can be added to any of them, and border-box keeps
// the marked square at the same size.
const char* kStyle = R"(
body { font-family: sans-serif; margin: 16px; color: #222; background: #fff; }
h1 { font-size: 20px; } h2 { font-size: 16px; margin-top: 20px; }
table { border-collapse: collapse; font-size: 13px; }
td, th { border: 1px solid #bbb; padding: 2px 6px; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.map { font-family: monospace; font-size: 12px; }
.row { display: flex; align-items: center; height: 16px; }
.addr { width: 72px; }
.s { display: inline-block; width: 14px; height: 14px; margin-right: 1px; box-sizing: border-box; }
.sn { background: #d6d6d6; } .se { background: #f2c94c; } .sp { background: #1e88e5; }
.sep { background: #2e7d32; } .sv { background: #d32f2f; }
.d { border: 3px solid #000; }
.legend .s { vertical-align: middle; }
.legend span.item { margin-right: 14px; }
.timeline { display: flex; width: 100%; height: 28px; border: 1px solid #888; }
.timeline div { height: 100%; min-width: 2px; }
.sw { display: inline-block; width: 12px; height: 12px; vertical-align: middle; }
)";

}  // namespace

std::string html_report(const sim::SimMachine& machine, const std::string& title,
                        const FlashDiff* diff, const std::string& image_name) {
  const sim::RunRecord& record = machine.record();
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>ecsim report: " +
       escape(title) + "</title>\n<style>" + kStyle + "</style></head><body>\n";
  h += "<h1>ecsim report: " + escape(title) + "</h1>\n";

  // Flash map.
  const std::vector<uint8_t>& sectors = record.sectors();
  h += "<h2>Flash map</h2>\n<p class=\"legend\">One square per 4 KB sector: "
       "<span class=\"item\"><span class=\"s sn\"></span> left alone</span>"
       "<span class=\"item\"><span class=\"s se\"></span> erased</span>"
       "<span class=\"item\"><span class=\"s sep\"></span> erased and programmed</span>"
       "<span class=\"item\"><span class=\"s sp\"></span> programmed, not erased</span>"
       "<span class=\"item\"><span class=\"s sv\"></span> violation while working here</span>";
  if (diff) {
    h += "<span class=\"item\"><span class=\"s sn d\"></span> differs from " + escape(image_name) +
         "</span>";
  }
  h += "</p>\n<div class=\"map\" id=\"flash-map\">\n";
  size_t counts[5] = {};
  // A row covers 32 sectors of 4 KB, 128 KB in all, so the second row is labelled 0x020000. The
  // last row may be shorter.
  for (size_t row = 0; row < sectors.size(); row += kSectorsPerRow) {
    h += "<div class=\"row\"><span class=\"addr\">" + hex6(row * kSectorSize) + "</span>";
    for (size_t s = row; s < sectors.size() && s < row + kSectorsPerRow; ++s) {
      // Without a diff, or past the end of its map, the sector counts as outside the image, which
      // keeps the index in range and leaves the square without an outline.
      const char dchar = diff && s < diff->map.size() ? diff->map[s] : kMapOutside;
      const bool differs = dchar == kMapDiffers || dchar == kMapErased;
      const char* cls = sector_class(sectors[s]);
      h += std::string("<span class=\"s ") + cls + (differs ? " d" : "") + "\" title=\"" +
           hex6(s * kSectorSize) + ": " + sector_words(sectors[s], dchar) + "\"></span>";
      // A std::string, because comparing the char pointer with the literals below would compare
      // addresses, not text.
      const std::string c = cls;
      // The indices follow the column order of the table header below; a change to one needs the
      // same change to the other.
      counts[c == "sn" ? 0 : c == "se" ? 1 : c == "sep" ? 2 : c == "sp" ? 3 : 4]++;
    }
    h += "</div>\n";
  }
  h += "</div>\n<table id=\"sector-counts\"><tr><th>left alone</th><th>erased</th>"
       "<th>erased and programmed</th><th>programmed, not erased</th><th>violation</th>";
  if (diff) h += "<th>differ from the image</th>";
  h += "</tr><tr>";
  for (size_t c : counts) h += "<td class=\"n\">" + std::to_string(c) + "</td>";
  if (diff) {
    size_t differ = 0;
    // Adds 1 for a match and 0 otherwise. An erased sector where the image has other data counts
    // as differing, by the same test that outlines the squares.
    for (char c : diff->map) differ += c == kMapDiffers || c == kMapErased;
    h += "<td class=\"n\" id=\"sectors-differ\">" + std::to_string(differ) + "</td>";
  }
  h += "</tr></table>\n";
  if (diff) {
    h += "<p id=\"diff\">" +
         (diff->equal() ? "The flash holds " + escape(image_name) + "."
                        : std::to_string(diff->bytes_differ) +
                              (diff->bytes_differ == 1 ? " byte in " : " bytes in ") +
                              std::to_string(diff->ranges.size()) +
                              (diff->ranges.size() == 1 ? " range" : " ranges") + " differ from " +
                              escape(image_name) + ".") +
         "</p>\n";
  }

  // Phases on a time line: widths in modelled time.
  const std::vector<sim::Phase>& phases = record.phases();
  // Each phase is taken to last until the next one starts, so a gap between two phases belongs to
  // the earlier one; the last phase uses its own end. With starts at 0 and 5000 ns and an end at
  // 9000 ns, the durations are 5000 and 4000.
  std::vector<uint64_t> durations, accesses;
  uint64_t total_ns = 0;
  for (size_t i = 0; i < phases.size(); ++i) {
    const bool last = i + 1 == phases.size();
    const uint64_t end_ns = last ? phases[i].end_ns : phases[i + 1].start_ns;
    // One past the phase's last access, so that the subtraction below gives a count: first
    // accesses 0 and 12 with a last access of 19 give 12 and 8.
    const uint64_t next = last ? phases[i].last_access + 1 : phases[i + 1].first_access;
    // The values are unsigned, so an end at or before the start is made 0 instead of wrapping to a
    // huge number.
    durations.push_back(end_ns > phases[i].start_ns ? end_ns - phases[i].start_ns : 0);
    accesses.push_back(next > phases[i].first_access ? next - phases[i].first_access : 0);
    total_ns += durations.back();
  }
  h += "<h2>Phases</h2>\n";
  if (phases.empty()) {
    h += "<p>No run recorded since the machine was made or reset.</p>\n";
  } else {
    h += "<div class=\"timeline\" id=\"timeline\">";
    for (size_t i = 0; i < phases.size(); ++i) {
      // A run without modelled time would divide by zero, so its shares are 0. The style's
      // min-width still leaves such phases a visible 2-pixel bar. Durations of 5000 and 4000 ns
      // give 55.556% and 44.444%.
      const double share = total_ns ? 100.0 * static_cast<double>(durations[i]) / total_ns : 0;
      char width[32];
      std::snprintf(width, sizeof width, "%.3f%%", share);
      h += std::string("<div style=\"flex: 0 0 ") + width +
           "; background: " + phase_colour(phases[i].name) + "\" title=\"" +
           escape(phases[i].name) + "\"></div>";
    }
    h += "</div>\n<table id=\"phases\"><tr><th></th><th>phase</th><th>starts at (µs)</th>"
         "<th>modelled time (µs)</th><th>port accesses</th></tr>\n";
    for (size_t i = 0; i < phases.size(); ++i) {
      // Times are kept in nanoseconds and cut down to whole microseconds here, so a phase shorter
      // than 1 µs shows 0.
      h += std::string("<tr><td><span class=\"sw\" style=\"background: ") +
           phase_colour(phases[i].name) + "\"></span></td><td>" + escape(phases[i].name) +
           "</td><td class=\"n\">" + std::to_string(phases[i].start_ns / 1000) +
           "</td><td class=\"n\">" + std::to_string(durations[i] / 1000) + "</td><td class=\"n\">" +
           std::to_string(accesses[i]) + "</td></tr>\n";
    }
    h += "</table>\n";
    if (record.phases_not_kept()) {
      h += "<p>" + std::to_string(record.phases_not_kept()) +
           " later phase changes are merged into the last row.</p>\n";
    }
  }

  // Summary: the keys and values of `ecsim show`, verbatim.
  h += "<h2>Summary</h2>\n<table id=\"summary\">\n";
  // The key also becomes part of the cell's id, so a field called ssid is found as show-ssid.
  for (const auto& [key, value] : machine.describe_fields()) {
    h += "<tr><th>" + escape(key) + "</th><td class=\"n\" id=\"show-" + escape(key) + "\">" +
         escape(value) + "</td></tr>\n";
  }
  h += "</table>\n";

  // Violations.
  h += "<h2>Violations</h2>\n";
  // The total comes from the machine and the list from the record, so they can differ. With 75
  // counted and 60 kept, the page lists 50, says 10 more are kept and ends with 75 in all.
  const uint64_t total = machine.machine().violation_count();
  if (total == 0) {
    h += "<p id=\"violations\">None.</p>\n";
  } else {
    h += "<pre id=\"violations\">";
    const auto& kept = record.violations();
    for (size_t i = 0; i < kept.size() && i < kViolationsShown; ++i) {
      h += escape(sim::format_violation_record(kept[i])) + "\n";
    }
    if (kept.size() > kViolationsShown) {
      h += "... " + std::to_string(kept.size() - kViolationsShown) +
           " more kept (ecsim violations lists them)\n";
    }
    h += escape(std::to_string(total) + " in all") + "</pre>\n";
  }
  h += "</body></html>\n";
  return h;
}

}  // namespace platform::host
