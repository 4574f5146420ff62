/*
 * Builds one self-contained HTML page about a simulated machine: its verdict, what went wrong, its
 * sessions, time line, flash map, violations and final state. html_report gathers the shared facts
 * once in a Page, and each block function reads that Page and returns a piece of HTML, which is
 * joined in reading order. The blocks depend on each other through element ids, since the verdict
 * and the list of failures link to the sections below them. The style sheet is tied to the blocks
 * in the same way, by class names written out as text. Nothing here changes the machine or its
 * record.
 */
#include "ecsim/html_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "ecsim/html_timeline.h"
#include "ecsim/report_facts.h"
#include "ecsim/report_verdict.h"
#include "sim/host/kept_text.h"

namespace ecsim {
namespace {

using sim::kSectorSize;

constexpr size_t kSectorsPerRow = 32;
constexpr size_t kViolationsShown = 50;
constexpr size_t kRangesShown = 8;

// For text that comes from the record, the machine or the caller. Escaping comes last, so whatever
// shown_text puts into the text is escaped as well.
std::string esc(const std::string& text) {
  return html_escape(sim::shown_text(text));
}

// The class names are repeated as plain text in the functions below, so a rename has to be made in
// both places. Map squares combine several: "st-" plus sector_state_key gives the colour, rb the
// white dot, d the ring and first the magenta outline. A sector state without an st- rule here
// would be drawn without a colour.
const char* kStyle = R"(
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 16px 20px; color: #222;
       background: #fff; max-width: 1100px; }
h1 { font-size: 18px; margin: 0 0 8px 0; font-weight: normal; color: #444; }
h2 { font-size: 16px; margin: 22px 0 8px 0; border-bottom: 1px solid #ccc; }
h3 { font-size: 14px; margin: 16px 0 6px 0; }
a { color: #0b57d0; }
table { border-collapse: collapse; font-size: 13px; }
td, th { border: 1px solid #bbb; padding: 2px 6px; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
code, .mono { font-family: "DejaVu Sans Mono", monospace; font-size: 12px; }
.verdict { border: 3px solid; border-radius: 6px; padding: 10px 14px; display: flex;
           gap: 18px; align-items: center; }
.verdict .word { font-size: 34px; font-weight: bold; letter-spacing: 1px; padding: 4px 14px;
                 border-radius: 4px; color: #fff; white-space: nowrap; }
.verdict .line { font-size: 15px; }
.verdict ul { margin: 6px 0 0 0; padding-left: 0; list-style: none; font-size: 14px; }
.verdict li { margin: 2px 0; }
.v-pass { border-color: #2e7d32; background: #e8f5e9; } .v-pass .word { background: #2e7d32; }
.v-fail { border-color: #c62828; background: #ffebee; } .v-fail .word { background: #c62828; }
.v-unchecked { border-color: #8d6e00; background: #fff8e1; }
.v-unchecked .word { background: #8d6e00; }
.mark { display: inline-block; width: 1.3em; font-weight: bold; }
.ok .mark { color: #2e7d32; } .bad .mark { color: #c62828; } .unknown .mark { color: #8d6e00; }
.bad { font-weight: bold; }
.wrong { border-left: 4px solid #c62828; padding: 2px 12px; background: #fff5f5; }
.wrong li { margin: 4px 0; }
.map { font-family: "DejaVu Sans Mono", monospace; font-size: 11px; margin: 6px 0; }
.row { display: flex; align-items: center; height: 17px; }
.addr { width: 70px; color: #555; }
.s { display: inline-block; width: 15px; height: 15px; margin-right: 1px; box-sizing: border-box;
     position: relative; }
.st-left_alone { background: #e0e0e0; } .st-read_only { background: #90caf9; }
.st-erased { background: #f2c94c; } .st-programmed { background: #9ccc65; }
.st-erased_programmed { background: #2e7d32; } .st-violation { background: #d32f2f; }
.rb::after { content: ""; position: absolute; left: 5px; top: 5px; width: 5px; height: 5px;
             background: #fff; border-radius: 50%; }
.d { border: 2px solid #000; box-shadow: inset 0 0 0 2px #fff; }
.d.rb::after { left: 3px; top: 3px; }
.first { outline: 3px solid #ff00ff; outline-offset: 1px; z-index: 1; }
.legend { font-size: 13px; }
.legend .item { margin-right: 14px; white-space: nowrap; display: inline-block; }
.legend .s { vertical-align: middle; }
.sw { display: inline-block; width: 12px; height: 12px; vertical-align: middle; }
svg.timeline { width: 100%; height: auto; display: block; margin: 4px 0 8px 0;
               font-family: "DejaVu Sans", Arial, sans-serif; }
svg.timeline .on-bar { font-size: 11px; text-anchor: middle; }
svg.timeline .beside { font-size: 11px; fill: #222; }
svg.timeline .leader { stroke: #777; stroke-width: 1; }
svg.timeline .axis, svg.timeline .tick { stroke: #444; stroke-width: 1; }
svg.timeline .tick-label { font-size: 11px; fill: #333; }
svg.timeline .m-session line { stroke: #555; stroke-dasharray: 3 2; }
svg.timeline .m-session text { font-size: 11px; fill: #333; }
svg.timeline .m-stop line { stroke: #aa00ff; stroke-width: 2; }
svg.timeline .m-stop path { fill: #aa00ff; }
svg.timeline .m-stop text { font-size: 12px; fill: #7a00b8; font-weight: bold; }
svg.timeline .m-end line { stroke: #555; stroke-width: 1; }
svg.timeline .m-end path { fill: #777; }
svg.timeline .m-end text { font-size: 11px; fill: #555; }
svg.timeline .m-violation path { fill: #ff6d00; stroke: #000; stroke-width: 0.8; }
svg.timeline .m-violation text { font-size: 10px; fill: #b34700; font-weight: bold; }
.session { border: 1px solid #ccc; border-radius: 4px; padding: 4px 12px 10px 12px;
           margin: 12px 0; }
.muted { color: #666; }
.left-out td { color: #666; font-style: italic; }
@media print { body { margin: 0; } .session { break-inside: avoid; } }
)";

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string command_line(const sim::Session& s) {
  std::string text = s.start.program.empty() ? "(a program that did not say)" : s.start.program;
  for (const std::string& a : s.start.arguments) {
    // Arguments that are empty or hold blanks, quotes, a backslash or a dollar sign are put in
    // single quotes, so the reader sees where each ends: the two arguments -o and "my file" show
    // as -o 'my file'. The result is for reading, and callers still have to escape it for HTML.
    const bool plain = !a.empty() && a.find_first_of(" \t\"'\\$") == std::string::npos;
    text += " " + (plain ? a : "'" + a + "'");
  }
  return text;
}

std::string exit_text(const sim::Session& s) {
  // The end record means something only once the session has ended, so that is asked first; a
  // known status comes last and is shown as a number.
  if (!s.ended) return "still running or ended without saving";
  if (!s.end.exit_known) return "not known";
  return std::to_string(s.end.exit_status);
}

// The one test for a stopped session, shared by the time line's markers, the list of failures and
// the bold rows of the session table, so the three agree.
bool session_stopped(const sim::Session& s) {
  return s.failed();
}

// Sectors of one square: every sector up to kMaxSquares of them; a 64 KB
// block each on larger parts, so the map stays a page's height.
constexpr size_t kMaxSquares = 1024;
// 16 sectors of 4 KB make the 64 KB block. map_legend states both numbers in its text, so a change
// here has to be made there too.
constexpr size_t kBlockSectors = 16;

size_t sectors_per_square(size_t sectors) {
  // Exactly 1024 sectors (4 MB) still get a square each, in 32 rows of 32. A part of 4096 sectors
  // (16 MB) gets 256 squares in 8 rows.
  return sectors > kMaxSquares ? kBlockSectors : 1;
}

// A square of several sectors: how many are in each state.
std::string group_words(const std::vector<uint8_t>& sectors, size_t first, size_t end) {
  size_t counts[kSectorStates] = {};
  size_t read_back = 0;
  for (size_t s = first; s < end; ++s) {
    // Each sector is counted in one state, so these counts add up to end - first. Reading back is
    // counted apart, as it can go with a state and is not one itself.
    ++counts[static_cast<size_t>(sector_state(sectors[s]))];
    read_back += sector_read_back(sectors[s]) ? 1 : 0;
  }
  std::string words;
  // Runs from the highest state down to 0. The index is unsigned, so the test and the decrement
  // are one step; a plain i >= 0 would always be true. Twelve sectors in one state and four in a
  // lower one give two entries, with the twelve first.
  for (size_t i = kSectorStates; i-- > 0;) {
    if (counts[i] == 0) continue;
    if (!words.empty()) words += ", ";
    words += std::to_string(counts[i]) + " " + sector_state_name(static_cast<SectorState>(i));
  }
  if (read_back > 0) words += ", " + std::to_string(read_back) + " read back";
  return words;
}

// The sector map: one square per 4 KB (per 64 KB above kMaxSquares
// sectors: the colour of all its sectors' flags together), ringed where the
// image differs.
std::string sector_map(const std::vector<uint8_t>& sectors, const FlashDiff* diff,
                       int64_t first_sector, const std::string& id) {
  // From here on s counts sectors, not squares. With 16 sectors to a square, a row steps over 32 *
  // 16 = 512 sectors, or 2 MB, and the address in front of it is that of its first sector.
  const size_t per = sectors_per_square(sectors.size());
  std::string h = "<div class=\"map\" id=\"" + id + "\">\n";
  for (size_t row = 0; row < sectors.size(); row += kSectorsPerRow * per) {
    h += "<div class=\"row\"><span class=\"addr\">" + hex_address(row * kSectorSize) + "</span>";
    for (size_t s = row; s < sectors.size() && s < row + kSectorsPerRow * per; s += per) {
      // Clipped, so that a sector count that is no multiple of 16 ends in a smaller square instead
      // of reading past the vector.
      const size_t end = std::min(sectors.size(), s + per);
      bool differs = false;
      bool read_back = false;
      uint8_t flags = 0;
      for (size_t t = s; t < end; ++t) {
        read_back = read_back || sector_read_back(sectors[t]);
        // Without a diff, or past the end of its map, a sector counts as outside the image and is
        // never ringed.
        const char d = diff && t < diff->map.size() ? diff->map[t] : kMapOutside;
        differs = differs || d == kMapDiffers || d == kMapErased;
        flags |= sectors[t];
      }
      // The colour judges the flags of the whole square joined together, whereas group_words
      // judges its sectors one at a time. The title can therefore tell apart what the colour
      // merges.
      const SectorState state = sector_state(flags);
      std::string words;
      if (per == 1) {
        words = sector_state_name(state);
        if (read_back) words += ", read back";
      } else {
        words = group_words(sectors, s, end);
      }
      if (differs) words += ", differs from the image";
      // A first_sector of -1 matches no square, as s starts at 0; callers use it to say that there
      // is no first difference. In a grouped map the whole square that holds the sector is
      // outlined.
      const bool first =
          first_sector >= static_cast<int64_t>(s) && first_sector < static_cast<int64_t>(end);
      h += std::string("<span class=\"s st-") + sector_state_key(state) + (read_back ? " rb" : "") +
           (differs ? " d" : "") + (first ? " first" : "") + "\" title=\"" +
           hex_address(s * kSectorSize) +
           (per == 1 ? "" : " to " + hex_address(end * kSectorSize - 1)) + ": " + words +
           "\"></span>";
    }
    h += "</div>\n";
  }
  return h + "</div>\n";
}

std::string map_legend(size_t sectors, bool with_diff, bool differs) {
  // Must be given the same sector count as sector_map, as both derive the size of a square from it
  // and the text would otherwise describe another map.
  std::string h = sectors_per_square(sectors) == 1
                      ? "<p class=\"legend\">One square per 4 KB sector: "
                      : "<p class=\"legend\">One square per 64 KB block (16 sectors, coloured by "
                        "what any of them went through; its title counts them): ";
  for (size_t i = 0; i < kSectorStates; ++i) {
    const auto state = static_cast<SectorState>(i);
    h += std::string("<span class=\"item\"><span class=\"s st-") + sector_state_key(state) +
         "\"></span> " + sector_state_name(state) + "</span>";
  }
  h += "<span class=\"item\"><span class=\"s st-erased_programmed rb\"></span> white dot: read "
       "back after writing</span>";
  // The ring is explained whenever there was an image to compare with, even if nothing differs;
  // the magenta outline only when there is a difference to find.
  if (with_diff) {
    h += "<span class=\"item\"><span class=\"s st-erased_programmed d\"></span> ringed: differs "
         "from the image</span>";
  }
  if (differs) {
    h += "<span class=\"item\"><span class=\"s st-erased_programmed d first\"></span> the first "
         "difference</span>";
  }
  return h + "</p>\n";
}

std::string sector_counts_table(const std::vector<uint8_t>& sectors, const FlashDiff* diff,
                                const std::string& id) {
  size_t counts[kSectorStates] = {};
  size_t read_back = 0;
  // Counts sectors and not squares, so the numbers stay exact where the map groups 16 sectors into
  // one.
  for (uint8_t flags : sectors) {
    ++counts[static_cast<size_t>(sector_state(flags))];
    read_back += sector_read_back(flags);
  }
  std::string h = "<table id=\"" + id + "\"><tr>";
  for (size_t i = 0; i < kSectorStates; ++i) {
    h += std::string("<th>") + sector_state_name(static_cast<SectorState>(i)) + "</th>";
  }
  h += "<th>read back</th>";
  if (diff) h += "<th>differ from the image</th>";
  h += "</tr><tr>";
  for (size_t c : counts) h += "<td class=\"n\">" + std::to_string(c) + "</td>";
  h += "<td class=\"n\">" + std::to_string(read_back) + "</td>";
  if (diff) {
    size_t differ = 0;
    // Both map characters stand for a difference; an erased sector is only a special case of it.
    // The sum is the number of sectors that differ, not of bytes.
    for (char c : diff->map) differ += c == kMapDiffers || c == kMapErased;
    // This id is fixed, unlike the table's, so a page can hold only one table made with a diff.
    // Only flash_block makes one.
    h += "<td class=\"n\" id=\"sectors-differ\">" + std::to_string(differ) + "</td>";
  }
  return h + "</tr></table>\n";
}

std::string phase_table(const std::vector<const PhaseSpan*>& spans, const std::string& id) {
  std::string h = "<table id=\"" + id +
                  "\"><tr><th></th><th>phase</th><th>starts at (µs)</th><th>modelled time "
                  "(µs)</th><th>port accesses</th></tr>\n";
  // Times are kept in nanoseconds and cut down to whole microseconds, so 1999 ns shows as 1. The
  // coloured cell in front ties the row to its bar, and phase_legend takes its colours from the
  // same phase_colour.
  for (const PhaseSpan* span : spans) {
    h += std::string("<tr><td><span class=\"sw\" style=\"background: ") +
         phase_colour(span->phase->name) + "\"></span></td><td>" + esc(span->phase->name) +
         "</td><td class=\"n\">" + std::to_string(span->start_ns / 1000) + "</td><td class=\"n\">" +
         std::to_string(span->duration_ns() / 1000) + "</td><td class=\"n\">" +
         std::to_string(span->accesses) + "</td></tr>\n";
  }
  return h + "</table>\n";
}

std::string phase_legend(const std::vector<const PhaseSpan*>& spans) {
  std::vector<std::string> names;
  for (const PhaseSpan* span : spans) {
    // A phase that comes back several times is listed once, at the place of its first appearance,
    // so the legend follows the time line from left to right.
    if (std::find(names.begin(), names.end(), span->phase->name) == names.end()) {
      names.push_back(span->phase->name);
    }
  }
  std::string h = "<p class=\"legend\">";
  for (const std::string& name : names) {
    h += std::string("<span class=\"item\"><span class=\"sw\" style=\"background: ") +
         phase_colour(name) + "\"></span> " + esc(name) + "</span>";
  }
  return h +
         "<span class=\"item\">◆ violation</span><span class=\"item\">▼ where a "
         "program stopped</span></p>\n";
}

// What the blocks share for the length of one html_report call. The references and the diff
// pointer are borrowed, and diff is null when no image was given. verdict and spans belong to the
// Page, and spans_of hands out pointers into spans, so that vector must not change once the blocks
// run. The Page is filled by position, so the order of the members counts.
struct Page {
  const sim::SimMachine& machine;
  const sim::RunRecord& record;
  const FlashDiff* diff;
  const ImagePlace& image;
  Verdict verdict;
  std::vector<PhaseSpan> spans;
};

// Violation markers (numbered as in the list) and each session's start and
// end, for the sessions given (all when `only` is 0).
std::vector<TimelineMarker> markers(const Page& p, uint64_t only) {
  std::vector<TimelineMarker> list;
  for (const sim::Session& s : p.record.session_list()) {
    if (only != 0 && s.number != only) continue;
    // Start marks are only for the common time line; a session's own one begins at its start and
    // needs none.
    if (only == 0) {
      list.push_back({TimelineMarker::Kind::session, s.start_ns, "S" + std::to_string(s.number),
                      "session " + std::to_string(s.number) + ": " + command_line(s)});
    }
    // A session that has not ended has no end to mark, though on the common time line its start
    // mark is already in the list.
    if (!s.ended) continue;
    const bool stopped = session_stopped(s);
    std::string label = stopped ? "stop" : "end";
    // The label takes the first 40 characters of the stop line at most, to keep the drawing
    // readable; the longer text below carries the whole line.
    if (!s.end.stop_line.empty()) label += ": " + s.end.stop_line.substr(0, 40);
    // On the common time line an ordinary end keeps its mark but loses its words, which leaves the
    // room to the stops.
    if (only == 0 && !stopped) label = "";
    list.push_back({stopped ? TimelineMarker::Kind::stop : TimelineMarker::Kind::end, s.end_ns,
                    label,
                    "session " + std::to_string(s.number) + " ended, exit status " + exit_text(s) +
                        (s.end.stop_line.empty() ? "" : ": " + s.end.stop_line)});
  }
  const auto& kept = p.record.violations();
  for (size_t i = 0; i < kept.size(); ++i) {
    // Filtering skips entries but does not renumber them: if a session's first violation is the
    // third one kept, it is V3 here, in the common time line and in the violations table. One
    // recorded outside a session has session 0 and shows only on the common time line.
    if (only != 0 && kept[i].session != only) continue;
    list.push_back({TimelineMarker::Kind::violation, kept[i].time_ns, "V" + std::to_string(i + 1),
                    "V" + std::to_string(i + 1) + " " + sim::format_violation_record(kept[i])});
  }
  return list;
}

std::string verdict_block(const Page& p, const std::string& title) {
  const Verdict& v = p.verdict;
  // Anything other than pass or fail takes the unchecked look.
  const char* cls = v.word == VerdictWord::pass   ? "v-pass"
                    : v.word == VerdictWord::fail ? "v-fail"
                                                  : "v-unchecked";
  std::string line;
  for (const VerdictCheck& c : v.checks) {
    line += (line.empty() ? "" : " · ") + c.title + " " + c.words;
  }
  std::string h = "<div class=\"verdict " + std::string(cls) + "\" id=\"verdict\">";
  h += std::string("<div class=\"word\" id=\"verdict-word\">") + verdict_name(v.word) + "</div>";
  h += "<div><div class=\"line\" id=\"verdict-line\">" + esc(title) + ": " +
       (v.word == VerdictWord::pass   ? "the run worked."
        : v.word == VerdictWord::fail ? "something went wrong (below)."
                                      : "no image to compare the flash with.") +
       "</div><ul>";
  for (const VerdictCheck& c : v.checks) {
    // known is asked before ok, because ok says nothing about a check that could not be made; such
    // a check gets a question mark and not a cross.
    const char* state = !c.known ? "unknown" : c.ok ? "ok" : "bad";
    const char* mark = !c.known ? "?" : c.ok ? "✓" : "✗";
    // The id of a check serves twice: it names the list entry and is the target of its link. It
    // must therefore equal the id of a section on this page, such as flash or state.
    h += std::string("<li class=\"") + state + "\" id=\"check-" + c.id +
         "\"><span class=\"mark\">" + mark + "</span><a href=\"#" + c.id + "\">" + esc(c.title) +
         "</a>: " + esc(c.words) + "</li>";
  }
  return h + "</ul></div></div>\n";
}

std::string wrong_block(const Page& p) {
  // The items are finished HTML and are joined below without escaping, so each text from outside
  // has to be escaped while its item is built. They run from the flash through the stopped
  // sessions and the first violation to the state left behind.
  std::vector<std::string> items;
  // differs must only be set when a diff was given, as p.diff is used below without a test.
  if (p.verdict.differs) {
    const uint32_t first = p.verdict.first_difference;
    std::string item = "The flash differs from <code>" + esc(p.image.name) +
                       "</code>; the first differing address is <b id=\"first-difference\">" +
                       hex_address(first) + "</b>, in the sector at <a href=\"#flash\">" +
                       hex_address(first / kSectorSize * kSectorSize) +
                       "</a> (outlined in magenta on the map). " +
                       plural(p.diff->bytes_differ, "byte", "bytes") + " differ in " +
                       plural(p.diff->ranges.size(), "range", "ranges") + ":";
    item += "<table id=\"ranges\"><tr><th>from</th><th>to</th><th>bytes that differ</th></tr>";
    // The table stops after 8 ranges. With 11 ranges there are 8 rows and then "and 3 more
    // ranges".
    for (size_t i = 0; i < p.diff->ranges.size() && i < kRangesShown; ++i) {
      const DiffRange& r = p.diff->ranges[i];
      item += "<tr><td class=\"mono\">" + hex_address(r.first) + "</td><td class=\"mono\">" +
              hex_address(r.last) + "</td><td class=\"n\">" + std::to_string(r.differ) + " of " +
              std::to_string(static_cast<uint64_t>(r.last) - r.first + 1) + "</td></tr>";
    }
    item += "</table>";
    // Says what was cut off, so that a short table is not taken for the full list.
    if (p.diff->ranges.size() > kRangesShown) {
      item += "<span id=\"ranges-more\">and " +
              plural(p.diff->ranges.size() - kRangesShown, "more range", "more ranges") +
              " (ecsim diff lists them)</span>";
    }
    items.push_back(item);
  }
  for (const sim::Session& s : p.record.session_list()) {
    // Only stopped sessions belong here. One that is still open is not picked for being open; the
    // session table shows it.
    if (!session_stopped(s)) continue;
    std::string item = "<a href=\"#session-" + std::to_string(s.number) + "\">Session " +
                       std::to_string(s.number) + "</a> (<code>" + esc(command_line(s)) +
                       "</code>) stopped after " + duration_text(s.end_ns - s.start_ns) +
                       ", exit status " + exit_text(s);
    if (!s.end.stop_line.empty()) {
      item += ", its last failure line: <b class=\"stop-line\">" + esc(s.end.stop_line) + "</b>";
    }
    items.push_back(item + " (▼ on the time line).");
  }
  const auto& kept = p.record.violations();
  if (!kept.empty()) {
    // The front of the kept list is the one numbered V1 in the markers and in the violations
    // table, so the three point at the same entry.
    const sim::ViolationRecord& v = kept.front();
    // The phase is looked up by the access and may not be found; the sentence then leaves it out,
    // as it does the session when that is 0.
    const PhaseSpan* span = phase_of(p.spans, v.access);
    items.push_back("The first violation (V1, ◆ on the time line): <code>" +
                    esc(sim::format_violation_record(v)) + "</code> at " +
                    duration_text(v.time_ns) +
                    (span ? " in the phase " + esc(span->phase->name) : std::string()) +
                    (v.session ? " of session " + std::to_string(v.session) : std::string()) +
                    ". <a href=\"#violations\">All violations</a>.");
  }
  if (!p.verdict.state.ok()) {
    items.push_back("The machine was left " + esc(p.verdict.state.words()) +
                    ". <a href=\"#state\">State</a>.");
  }
  // With nothing to report the heading goes too, so a good run has no empty section.
  if (items.empty()) return "";
  std::string h = "<h2 id=\"wrong\">Where it went wrong</h2>\n<ul class=\"wrong\">";
  for (const std::string& item : items) h += "<li>" + item + "</li>";
  return h + "</ul>\n";
}

std::string sessions_block(const Page& p) {
  const auto& sessions = p.record.session_list();
  std::string h = "<h2 id=\"sessions\">Sessions</h2>\n";
  // No sessions does not mean no runs: phases can exist without a session, and timeline_block then
  // lists them on their own.
  if (sessions.empty()) {
    return h + "<p>No program has opened the machine since it was made or reset" +
           (p.record.phases().empty() ? "." : " (runs before sessions were recorded are below).") +
           "</p>\n";
  }
  h += "<table id=\"session-table\"><tr><th>#</th><th>program and arguments</th><th>backend</th>"
       "<th>started (UTC)</th><th>ended (UTC)</th><th>exit status</th><th>stop line</th>"
       "<th>port accesses</th><th>modelled time</th><th>violations</th></tr>\n";
  // Starts at 0 because sessions are numbered from 1, so a missing first session would be noticed
  // as well.
  uint64_t previous = 0;
  for (const sim::Session& s : sessions) {
    // Sessions left out to make room: one row says how many, and which.
    if (s.number > previous + 1) {
      // Relies on the list being in rising order of number. After session 2 comes session 6: the
      // gap is 6 - 2 - 1 = 3, and the row says that 3 sessions are left out (3–5). The row spans
      // all 10 columns, so a new column needs a wider span.
      const uint64_t gap = s.number - previous - 1;
      h += "<tr class=\"left-out\"><td colspan=\"10\">" + plural(gap, "session", "sessions") +
           " left out (" +
           (gap == 1 ? std::to_string(previous + 1)
                     : std::to_string(previous + 1) + "–" + std::to_string(s.number - 1)) +
           ")</td></tr>\n";
    }
    previous = s.number;
    const bool stopped = session_stopped(s);
    h += "<tr" + std::string(stopped ? " class=\"bad\"" : "") + "><td><a href=\"#session-" +
         std::to_string(s.number) + "\">" + std::to_string(s.number) +
         "</a></td><td class=\"mono\">" + esc(command_line(s)) + "</td><td class=\"mono\">" +
         esc(s.start.backend) + "</td><td>" + esc(s.start.started) + "</td><td>" +
         esc(s.ended ? s.end.ended : "") + "</td><td class=\"n\">" + esc(exit_text(s)) +
         "</td><td>" + esc(s.end.stop_line) + "</td><td class=\"n\">" +
         std::to_string(s.accesses()) + "</td><td class=\"n\">" +
         duration_text(s.end_ns - s.start_ns) + "</td><td class=\"n\">" +
         std::to_string(s.violations) + "</td></tr>\n";
  }
  h += "</table>\n";
  // The rows above show where sessions are missing; this gives the record's own total and the rule
  // for which ones are kept.
  if (p.record.sessions_not_kept()) {
    h += "<p>" + plural(p.record.sessions_not_kept(), "session is", "sessions are") +
         " left out: a machine keeps " + std::to_string(sim::RunRecord::kMaxSessions) +
         " sessions, the first, the latest and up to " +
         std::to_string(sim::RunRecord::kMaxFailedSessions) + " failed ones.</p>\n";
  }
  return h;
}

std::vector<const PhaseSpan*> spans_of(const Page& p, uint64_t session, bool all) {
  std::vector<const PhaseSpan*> list;
  // Returns pointers into p.spans, in the same order, and they hold only as long as the Page does.
  // With all set the session number is ignored; without it, session 0 picks the phases that belong
  // to no session.
  for (const PhaseSpan& span : p.spans) {
    if (all || span.phase->session == session) list.push_back(&span);
  }
  return list;
}

std::string timeline_block(const Page& p) {
  std::string h = "<h2 id=\"timeline\">Time line</h2>\n";
  // Leaving here also guards all.back() below, which needs at least one span.
  if (p.spans.empty()) return h + "<p>No run recorded since the machine was made or reset.</p>\n";
  const auto all = spans_of(p, 0, true);
  h += "<p class=\"muted\">Modelled time since the machine was made or reset; each program's "
       "session starts at an S mark (each session's own time line below counts from its "
       "start).</p>\n";
  // The axis runs from 0 to the end of the last span, so the spans must be in order of time.
  h += timeline_svg(all, 0, all.back()->end_ns, markers(p, 0), "timeline-all");
  h += phase_legend(all);
  if (p.record.phases_not_kept()) {
    h += "<p>" + std::to_string(p.record.phases_not_kept()) +
         " later phase changes are merged into the last phase.</p>\n";
  }
  // Phases from before sessions were recorded.
  const auto earlier = spans_of(p, 0, false);
  // Without this table these phases would appear only as bars, as session_block lists just the
  // phases of its own session.
  if (!earlier.empty()) {
    h += "<h3>Runs outside a recorded session</h3>\n" + phase_table(earlier, "phases-0");
  }
  return h;
}

std::string flash_block(const Page& p) {
  const auto& sectors = p.record.sectors();
  std::string h = "<h2 id=\"flash\">Flash, all sessions</h2>\n" +
                  map_legend(sectors.size(), p.diff != nullptr, p.verdict.differs);
  // The verdict's address becomes a sector index: 0x12345 lies in sector 0x12. Without a
  // difference it is -1, which outlines nothing.
  const int64_t first_sector =
      p.verdict.differs ? static_cast<int64_t>(p.verdict.first_difference / kSectorSize) : -1;
  h += sector_map(sectors, p.diff, first_sector, "flash-map");
  h += sector_counts_table(sectors, p.diff, "sector-counts");
  if (p.diff) {
    // An image that matches is confirmed in words as well, since a map without rings looks the
    // same as a map drawn without an image.
    h += "<p id=\"diff\">" +
         (p.diff->equal()
              ? "The flash holds " + esc(p.image.name) + " at " + hex_address(p.image.at) + "."
              : plural(p.diff->bytes_differ, "byte", "bytes") + " in " +
                    plural(p.diff->ranges.size(), "range", "ranges") + " differ from " +
                    esc(p.image.name) + "; the first at " +
                    hex_address(p.verdict.first_difference) + ".") +
         "</p>\n";
  }
  return h;
}

std::string session_block(const Page& p, const sim::Session& s) {
  // Added to each id in this block, so that the tables, maps and time lines of different sessions
  // keep distinct ids. The block's own id, session- and the number, is what the session table and
  // the list of failures link to.
  const std::string n = std::to_string(s.number);
  std::string h = "<div class=\"session\" id=\"session-" + n + "\"><h3>Session " + n + ": <code>" +
                  esc(command_line(s)) + "</code></h3>\n";
  h += "<p>" + esc(s.start.backend) + " · started " + esc(s.start.started) +
       (s.ended ? " · ended " + esc(s.end.ended) : std::string()) + " · exit status " +
       esc(exit_text(s)) + " · " + plural(s.accesses(), "port access", "port accesses") + " · " +
       duration_text(s.end_ns - s.start_ns) + " modelled · " +
       plural(s.violations, "violation", "violations") + "</p>\n";
  if (!s.end.stop_line.empty()) {
    h += "<p class=\"bad\">Stop line: " + esc(s.end.stop_line) + "</p>\n";
  }
  const auto spans = spans_of(p, s.number, false);
  // A session without a phase has no time line to draw, and spans.back() below would have nothing
  // to read. The early return has to close the div that was opened above.
  if (spans.empty()) return h + "<p>No port access.</p></div>\n";
  // The axis starts at the session's own start, and its end is the later of the session's end and
  // the last span's end, so that neither the bars nor the end mark falls off the drawing.
  h += timeline_svg(spans, s.start_ns, std::max(s.end_ns, spans.back()->end_ns),
                    markers(p, s.number), "timeline-" + n);
  h += phase_table(spans, "phases-" + n);
  h += "<p>What this session did to the flash:</p>\n";
  // No rings or outline here: the diff describes the flash as it is now, after all the sessions,
  // and not what this one did.
  h += sector_map(s.sectors, nullptr, -1, "flash-map-" + n);
  return h + "</div>\n";
}

std::string violations_block(const Page& p) {
  std::string h = "<h2 id=\"violations\">Violations</h2>\n";
  // The machine counts every violation while the record may keep fewer, so the total comes from
  // the machine and the rows from the record. With 60 kept and 75 counted, the page shows 50 rows,
  // says 10 more are kept and ends with 75 in all.
  const uint64_t total = p.machine.machine().violation_count();
  // The paragraph takes the id the table would have had, so violation-list exists on every page.
  if (total == 0) return h + "<p id=\"violation-list\">None.</p>\n";
  h += "<table id=\"violation-list\"><tr><th></th><th>session</th><th>at</th><th>phase</th>"
       "<th>access and rule broken</th></tr>\n";
  const auto& kept = p.record.violations();
  for (size_t i = 0; i < kept.size() && i < kViolationsShown; ++i) {
    // A null span leaves the phase cell empty, and session 0 shows as a dash.
    const PhaseSpan* span = phase_of(p.spans, kept[i].access);
    h += "<tr><td>V" + std::to_string(i + 1) + "</td><td class=\"n\">" +
         (kept[i].session ? std::to_string(kept[i].session) : std::string("-")) +
         "</td><td class=\"n\">" + duration_text(kept[i].time_ns) + "</td><td>" +
         (span ? esc(span->phase->name) : std::string()) + "</td><td class=\"mono\">" +
         esc(sim::format_violation_record(kept[i])) + "</td></tr>\n";
  }
  h += "</table>\n<p>";
  if (kept.size() > kViolationsShown) {
    h += std::to_string(kept.size() - kViolationsShown) +
         " more kept (ecsim violations lists them). ";
  }
  return h + "<span id=\"violations-total\">" + plural(total, "violation", "violations") +
         "</span> in all.</p>\n";
}

std::string state_block(const Page& p) {
  const LeftState& s = p.verdict.state;
  // ok decides both the class and the mark, so the colour and the sign can't disagree. The label
  // is written as it stands and must be plain text; the value is escaped.
  auto row = [](const char* what, bool ok, const std::string& value) {
    return std::string("<tr class=\"") + (ok ? "ok" : "bad") + "\"><th>" + what +
           "</th><td><span class=\"mark\">" + (ok ? "✓" : "✗") + "</span>" + html_escape(value) +
           "</td></tr>\n";
  };
  std::string h = "<h2 id=\"state\">The state it was left in</h2>\n<table id=\"left\">\n";
  h += row("mode", !s.flash_mode, s.flash_mode ? "flash mode" : "normal mode");
  // The value at power-on is added only when the channel is not as it should be, to show what it
  // is measured against.
  h += row("EC channel", s.channel_ok,
           s.channel + (s.channel_ok ? "" : " (" + s.channel_at_power_on + " at power-on)"));
  // Marked as good either way: a machine that is off was switched off at the program's request,
  // which is a state and not a fault.
  h += row("power", true, s.powered_off ? "off (asked for by the program)" : "on");
  h += row("keyboard", s.keyboard_enabled, s.keyboard_enabled ? "enabled" : "disabled");
  // Shown only for a dead machine, so the row being there is itself the message.
  if (s.dead) h += row("answers", false, "no (the machine stopped answering: a fault)");
  h += "</table>\n<h3>Summary (ecsim show)</h3>\n<table id=\"summary\">\n";
  // The rows come from the machine's own description, so a new field appears here without a
  // change. Its key becomes part of the element id.
  for (const auto& [key, value] : p.machine.describe_fields()) {
    h += "<tr><th>" + esc(key) + "</th><td class=\"n\" id=\"show-" + esc(key) + "\">" + esc(value) +
         "</td></tr>\n";
  }
  return h + "</table>\n";
}

}  // namespace

std::string html_report(const sim::SimMachine& machine, const std::string& title,
                        const FlashDiff* diff, const ImagePlace& image) {
  // Filled by position, so these values follow the order of the members of Page. The verdict is
  // worked out first of all, because the page title, the outline on the map and the list of
  // failures rest on the same one.
  Page p{machine,
         machine.record(),
         diff,
         image,
         report_verdict(machine, diff, image.name),
         phase_spans(machine.record())};
  std::string h;
  // The verdict's word opens the title, so it can be read from a browser tab without opening the
  // page.
  h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" +
       std::string(verdict_name(p.verdict.word)) + " · ecsim report: " + esc(title) +
       "</title>\n<style>" + kStyle + "</style></head><body>\n";
  h += "<h1>ecsim report: <b>" + esc(title) + "</b></h1>\n";
  h += verdict_block(p, title);
  h += wrong_block(p);
  h += sessions_block(p);
  h += timeline_block(p);
  h += flash_block(p);
  // One block for each kept session, in the order of the table that links to them; a session left
  // out has neither a row of its own nor a block.
  for (const sim::Session& s : p.record.session_list()) h += session_block(p, s);
  h += violations_block(p);
  h += state_block(p);
  h += "</body></html>\n";
  return h;
}

// The same style sheet for use outside this page. It is a string literal, so the pointer stays
// valid as long as the program runs and must not be freed.
const char* report_style() {
  return kStyle;
}

}  // namespace ecsim
