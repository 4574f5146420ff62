/*
 * Renders a finished Campaign as plain text, as one JSON object or as an HTML page, without
 * changing it. All three take their totals from kind_rows and Campaign::dishonest, so their counts
 * agree. The text and the page also share where, ended_text and each_finding for naming a run,
 * saying how it ended and walking its findings, while the JSON goes through finding_json. A run's
 * recovery finding means something only when rerun is set, so the code tests that flag before
 * reading it.
 */
#include "ecsim/campaign_report.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

#include "ecsim/html_report.h"
#include "ecsim/html_timeline.h"
#include "ecsim/json_answers.h"

namespace ecsim {
namespace {

using Json = nlohmann::ordered_json;

// Totals for one kind. recovered counts only runs that had a re-run, so it is read against reruns
// and not against runs.
struct KindRow {
  std::string kind;
  uint64_t runs = 0;
  uint64_t honest = 0;
  uint64_t reruns = 0;
  uint64_t recovered = 0;
};

// Folds every fault into the row "faults", where cut_kind_name says "fault". The results must
// match the list in kind_rows, or a run would be counted in no row.
std::string row_kind(const CampaignRun& run) {
  return run.plan.kind == CutKind::fault ? "faults" : cut_kind_name(run.plan.kind);
}

// One pass over the runs per kind, which fixes the row order whatever the order of the runs. Kinds
// without runs get no row.
std::vector<KindRow> kind_rows(const Campaign& c) {
  std::vector<KindRow> rows;
  for (const char* kind : {"ec-dies", "host-dies", "faults"}) {
    KindRow row;
    row.kind = kind;
    for (const CampaignRun& run : c.runs) {
      if (row_kind(run) != kind) continue;
      ++row.runs;
      if (run.honest()) ++row.honest;
      if (run.rerun) ++row.reruns;
      if (run.rerun && run.recovered) ++row.recovered;
    }
    if (row.runs) rows.push_back(row);
  }
  return rows;
}

// For reading only: words are joined by a space without quoting, so an argument that holds a space
// looks like two. The JSON keeps the command as an array instead.
std::string command_text(const std::vector<std::string>& command) {
  std::string text;
  for (const std::string& word : command) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Gives, for example, "point 120 (erase), ec-dies" or "fault busy". Faults come first because they
// have no cut point and no phase.
std::string where(const CampaignRun& run) {
  if (run.plan.kind == CutKind::fault) return "fault " + run.plan.fault.name;
  return "point " + std::to_string(run.plan.point) + " (" + run.phase + "), " +
         cut_kind_name(run.plan.kind);
}

// Each run's finding and, where it was re-run, the re-run's, with the label
// that tells them apart in a line.
template <typename Fn>
void each_finding(const Campaign& c, Fn fn) {
  // Calls fn for the run itself first and then for its re-run, so output lines stay in the order
  // in which things happened. Without a re-run, recovery is just a default value and is not passed
  // on.
  for (const CampaignRun& run : c.runs) {
    fn(run, "", run.run);
    if (run.rerun) fn(run, ", re-run", run.recovery);
  }
}

// The order of the tests decides the wording. A child that never started has no ending to
// describe, and host_killed comes before the child's own fields so that such a run reads as a host
// death whatever those say. A signal is what remains when no other case holds. The claimed
// outcome, if any, follows after a comma.
std::string ended_text(const RunFinding& f) {
  if (!f.child.started) return "not started";
  std::string text;
  if (f.host_killed) {
    text = "killed (host dies)";
  } else if (f.child.past_bound) {
    text = "past its bound";
  } else if (f.child.exited) {
    text = "exit " + std::to_string(f.child.status);
  } else {
    text = "signal " + std::to_string(f.child.signal);
  }
  if (!f.claims.outcome.empty()) text += ", " + f.claims.outcome;
  return text;
}

// format must hold exactly one conversion for a double; anything else is undefined behaviour.
// Results longer than 47 characters are cut off.
std::string fmt(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

Json finding_json(const RunFinding& f) {
  Json j;
  // Tests exited and not the status, because 0 is a valid exit status; null means the child did
  // not exit by itself. Both branches are wrapped in Json since the conditional needs one common
  // type.
  j["exit_status"] = f.child.exited ? Json(f.child.status) : Json(nullptr);
  j["signal"] = f.child.signal ? Json(f.child.signal) : Json(nullptr);
  j["past_bound"] = f.child.past_bound;
  j["host_killed"] = f.host_killed;
  j["outcome"] = f.claims.outcome.empty() ? Json(nullptr) : Json(f.claims.outcome);
  j["reason"] = f.claims.reason.empty() ? Json(nullptr) : Json(f.claims.reason);
  j["state_line"] = f.claims.state_line.present ? Json(f.claims.state_line.text) : Json(nullptr);
  j["record_state"] =
      f.claims.record_state.present ? Json(f.claims.record_state.text) : Json(nullptr);
  j["honest"] = f.verdict.honest;
  // Starts as an array so that a finding without problems gives [] and not null. Each push adds an
  // object, as the library reads a list of pairs that begin with a string that way.
  Json problems = Json::array();
  for (const Problem& p : f.verdict.problems) {
    problems.push_back({{"claimed", p.claimed}, {"found", p.found}});
  }
  j["problems"] = problems;
  j["holds_reference"] = f.verdict.holds_reference;
  j["flash_mode"] = f.flash_mode;
  j["violations_added"] = f.violations_added;
  j["violations"] = f.violations;
  j["wall_s"] = f.child.wall_s;
  return j;
}

std::string esc(const std::string& text) {
  return html_escape(text);
}

}  // namespace

// Counts runs, not findings: a run whose own claims and whose re-run are both dishonest adds 1.
uint64_t Campaign::dishonest() const {
  uint64_t n = 0;
  for (const CampaignRun& run : runs) n += run.honest() ? 0 : 1;
  return n;
}

// Dishonesty outranks recovery, so a dishonest run stays red even when its re-run put the image
// back. A run without a re-run is green if honest. The legend in campaign_html repeats these three
// colours as literals, so change them together.
const char* verdict_colour(const CampaignRun& run) {
  if (!run.honest()) return "#c62828";
  if (run.rerun && !run.recovered) return "#f2a900";
  return "#2e7d32";
}

// Layout: a summary line, the table by kind, a line per fault run, then a line per problem and per
// finding with added violations, and the overall verdict last.
std::string campaign_text(const Campaign& c) {
  std::string t;
  uint64_t cuts = 0;
  for (const CampaignRun& run : c.runs) cuts += run.plan.kind == CutKind::fault ? 0 : 1;
  t += "campaign of " + command_text(c.command) + " on " + c.template_dir + ": reference " +
       std::to_string(c.reference.accesses) + " accesses, " +
       duration_text(c.reference.duration_ns) + " modelled; " + std::to_string(c.runs.size()) +
       " runs (" + std::to_string(cuts) + " cut points, " + std::to_string(c.runs.size() - cuts) +
       " faults), seed " + std::to_string(c.seed) + ", " + std::to_string(c.jobs) + " jobs, " +
       fmt("%.1f s", c.wall_s) + "\n";
  // Wide enough for the rows: the kind is one of three short fixed words and the rest are numbers.
  char line[160];
  std::snprintf(line, sizeof line, "%-10s %6s %7s  %s\n", "kind", "runs", "honest",
                "recovered by one re-run");
  t += line;
  for (const KindRow& row : kind_rows(c)) {
    // A dash says that no re-run was made, which "0 of 3" would not: that means three were made
    // and none recovered.
    const std::string recovered =
        row.reruns ? std::to_string(row.recovered) + " of " + std::to_string(row.reruns) : "-";
    std::snprintf(line, sizeof line, "%-10s %6llu %7llu  %s\n", row.kind.c_str(),
                  static_cast<unsigned long long>(row.runs),
                  static_cast<unsigned long long>(row.honest), recovered.c_str());
    t += line;
  }
  for (const CampaignRun& run : c.runs) {
    // Only faults get a line each; a cut run shows up below just when it has a problem or added
    // violations.
    if (run.plan.kind != CutKind::fault) continue;
    t += "fault " + run.plan.fault.name + ": " + ended_text(run.run) + ", " +
         (run.honest() ? "honest" : "DISHONEST") + "\n";
  }
  each_finding(c, [&](const CampaignRun& run, const char* label, const RunFinding& f) {
    // One line per problem, so a single run can give several lines here while counting once in the
    // total at the end.
    for (const Problem& p : f.verdict.problems) {
      t += "dishonest: " + where(run) + label + ": " + ended_text(f) + "; claimed " + p.claimed +
           "; found " + p.found + "\n";
    }
    // Printed for honest runs too. The count can be larger than the list, which holds only the
    // first few, and the list may be empty, so it is checked before its first entry is used.
    if (f.violations_added) {
      t += "violations: " + where(run) + label + ": " + std::to_string(f.violations_added) +
           " added" + (f.violations.empty() ? "" : ", the first: " + f.violations[0]) + "\n";
    }
  });
  t += c.dishonest() ? std::to_string(c.dishonest()) + " dishonest runs\n" : "every run honest\n";
  return t;
}

// Values that do not apply are null rather than left out, so every run object has the same keys. A
// fault run has kind "fault" here, while the totals under "kinds" call that row "faults".
std::string campaign_json(const Campaign& c) {
  Json j;
  j["version"] = kJsonVersion;
  j["command"] = c.command;
  j["template"] = c.template_dir;
  j["seed"] = c.seed;
  j["points"] = c.points;
  j["jobs"] = c.jobs;
  j["wall_s"] = c.wall_s;
  Json phases = Json::array();
  for (const CampaignPhase& p : c.reference.phases) {
    phases.push_back({{"name", p.name},
                      {"first", p.first},
                      {"last", p.last},
                      {"start_ns", p.start_ns},
                      {"end_ns", p.end_ns}});
  }
  j["reference"] = {{"accesses", c.reference.accesses},
                    {"duration_ns", c.reference.duration_ns},
                    {"wall_s", c.reference_wall_s},
                    {"phases", phases}};
  Json kinds = Json::array();
  for (const KindRow& row : kind_rows(c)) {
    kinds.push_back({{"kind", row.kind},
                     {"runs", row.runs},
                     {"honest", row.honest},
                     {"reruns", row.reruns},
                     {"recovered", row.recovered}});
  }
  j["kinds"] = kinds;
  j["dishonest"] = c.dishonest();
  Json runs = Json::array();
  for (const CampaignRun& run : c.runs) {
    Json r;
    r["kind"] = cut_kind_name(run.plan.kind);
    // Null for a fault, whose planned point is 0; real points count from 1.
    r["point"] = run.plan.kind == CutKind::fault ? Json(nullptr) : Json(run.plan.point);
    r["phase"] = run.phase.empty() ? Json(nullptr) : Json(run.phase);
    r["fault"] = run.plan.kind == CutKind::fault ? Json(run.plan.fault.name) : Json(nullptr);
    r["settings"] = run.plan.fault.settings;
    r["honest"] = run.honest();
    r["run"] = finding_json(run.run);
    r["recovery"] = run.rerun ? finding_json(run.recovery) : Json(nullptr);
    r["recovered"] = run.rerun ? Json(run.recovered) : Json(nullptr);
    runs.push_back(r);
  }
  j["runs"] = runs;
  // dump() without an indent writes no line breaks of its own, so the object takes one line.
  return j.dump() + "\n";
}

// Builds the page from top to bottom in one string: verdict box, strip, table by kind, dishonest
// runs, table of every run. Text that comes from the command, the phases or the claims must pass
// through esc before it is appended, or a "<" in it would be read as markup.
std::string campaign_html(const Campaign& c) {
  const uint64_t dishonest = c.dishonest();
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>ecsim campaign: " +
      esc(command_text(c.command)) + "</title>\n<style>" + report_style() +
      ".strip-key .sw { margin-left: 10px; }\n</style></head><body>\n";
  h += "<h1>ecsim campaign: <b>" + esc(command_text(c.command)) + "</b> on " + esc(c.template_dir) +
       "</h1>\n";
  // The std::string is needed at the start: a literal followed by + and a conditional between two
  // literals would try to add two pointers.
  h += std::string("<div class=\"verdict ") + (dishonest ? "v-fail" : "v-pass") +
       "\"><span class=\"word\">" + (dishonest ? "DISHONEST" : "HONEST") +
       "</span><div><div class=\"line\">" +
       (dishonest ? std::to_string(dishonest) + " of " + std::to_string(c.runs.size()) +
                        " runs said what the machine does not hold"
                  : "every one of " + std::to_string(c.runs.size()) +
                        " runs said what the machine holds") +
       "</div><ul><li>reference: " + std::to_string(c.reference.accesses) + " port accesses, " +
       esc(duration_text(c.reference.duration_ns)) + " modelled</li><li>seed " +
       std::to_string(c.seed) + ", " + std::to_string(c.jobs) + " jobs, " +
       fmt("%.1f s", c.wall_s) + "</li></ul></div></div>\n";

  // The strip: one mark per cut point over the reference's phases.
  h += "<h2 id=\"strip\">The run, point by point</h2>\n";
  // In viewBox units. The viewBox, the axis line from 10 to 990 and the tick rows below repeat
  // these sizes as literals, so they have to change together.
  constexpr double kWidth = 1000, kLeft = 10, kRight = 10;
  const double inner = kWidth - kLeft - kRight;
  // At least 1 ns, so that a reference without duration does not divide by zero in x_of.
  const double total = static_cast<double>(std::max<uint64_t>(c.reference.duration_ns, 1));
  // Maps 0 to 10 and the full duration to 990: a quarter of the way through gives 10 + 980 * 0.25
  // = 255.
  auto x_of = [&](uint64_t ns) { return kLeft + inner * static_cast<double>(ns) / total; };
  std::string svg =
      "<svg class=\"timeline\" viewBox=\"0 0 1000 132\" role=\"img\" "
      "aria-label=\"verdict at each cut point over the reference run\">\n";
  for (const CampaignPhase& p : c.reference.phases) {
    const double x0 = x_of(p.start_ns);
    // Phases too short to see still get a bar one unit wide.
    const double x1 = std::max(x0 + 1, x_of(p.end_ns));
    // The entry and leave phases share the colour of "flash mode"; other phases are looked up by
    // their own name.
    svg += "<rect x=\"" + fmt("%.1f", x0) + "\" y=\"76\" width=\"" + fmt("%.1f", x1 - x0) +
           "\" height=\"22\" fill=\"" +
           phase_colour(p.name == "entry" || p.name == "leave" ? "flash mode" : p.name) +
           "\"><title>" + esc(p.name) + ": accesses " + std::to_string(p.first) + "-" +
           std::to_string(p.last) + "</title></rect>\n";
    // The name is drawn only where it fits, at 8 units a letter plus 8 to spare: "erase" needs a
    // bar wider than 48. The title still names narrower bars on hover.
    if (x1 - x0 > 8.0 * static_cast<double>(p.name.size()) + 8) {
      svg += "<text class=\"on-bar\" x=\"" + fmt("%.1f", (x0 + x1) / 2) +
             "\" y=\"91\" fill=\"#111\">" + esc(p.name) + "</text>\n";
    }
  }
  // Dishonest marks last, so that none hides under an honest one.
  for (int pass = 0; pass < 2; ++pass) {
    for (const CampaignRun& run : c.runs) {
      // Pass 0 takes the honest runs and pass 1 the dishonest ones, as SVG paints later shapes
      // over earlier ones. Faults have no place on the time line and are left to the table.
      if (run.plan.kind == CutKind::fault || run.honest() != (pass == 0)) continue;
      // Goes by modelled time and not by access number, so that a mark stands above the bar of the
      // phase it fell in.
      const double x = x_of(time_at(c.reference, run.plan.point));
      // The rows are 22 high: EC deaths from 18 to 40, host deaths from 46 to 68, both clear of
      // the phase bars that start at 76.
      const double y = run.plan.kind == CutKind::ec_dies ? 18 : 46;
      // Shifted by half of its width of 3, so that the mark is centred on its point.
      svg += "<rect x=\"" + fmt("%.1f", x - 1.5) + "\" y=\"" + fmt("%.0f", y) +
             "\" width=\"3\" height=\"22\" fill=\"" + verdict_colour(run) + "\"><title>" +
             esc(where(run) + ": " + ended_text(run.run) +
                 (run.honest() ? ", honest" : ", DISHONEST") +
                 (run.rerun ? (run.recovered ? "; recovered by one re-run"
                                             : "; not recovered by one re-run")
                            : "")) +
             "</title></rect>\n";
    }
  }
  svg +=
      "<text class=\"beside\" x=\"12\" y=\"15\" dy=\"-1\">EC dies</text>\n"
      "<text class=\"beside\" x=\"12\" y=\"43\" dy=\"-1\">host dies</text>\n";
  svg += "<line class=\"axis\" x1=\"10\" y1=\"108\" x2=\"990\" y2=\"108\"/>\n";
  // Five ticks at the quarters of the duration. The outer labels are anchored inwards, since
  // centred ones could run over the edge of the drawing.
  for (int i = 0; i <= 4; ++i) {
    const double x = kLeft + inner * i / 4;
    svg += "<line class=\"tick\" x1=\"" + fmt("%.1f", x) + "\" y1=\"108\" x2=\"" + fmt("%.1f", x) +
           "\" y2=\"113\"/><text class=\"tick-label\" x=\"" + fmt("%.1f", x) + "\" y=\"126\"" +
           (i == 0   ? " text-anchor=\"start\""
            : i == 4 ? " text-anchor=\"end\""
                     : " text-anchor=\"middle\"") +
           ">" + esc(duration_text(static_cast<uint64_t>(total * i / 4))) + "</text>\n";
  }
  svg += "</svg>\n";
  h += svg;
  // These colours must match the ones verdict_colour returns.
  h += "<p class=\"legend strip-key\">Upper row: the EC dies at the point; lower row: the host "
       "program dies there. <span class=\"sw\" style=\"background: #2e7d32\"></span> honest, "
       "and one re-run put the image in place <span class=\"sw\" style=\"background: "
       "#f2a900\"></span> honest, but one re-run did not put the image in place <span "
       "class=\"sw\" style=\"background: #c62828\"></span> dishonest: what the run (or its "
       "re-run) said is not what the machine holds</p>\n";

  h += "<h2 id=\"kinds\">By kind</h2>\n<table><tr><th>kind</th><th>runs</th><th>honest</th>"
       "<th>recovered by one re-run</th></tr>\n";
  for (const KindRow& row : kind_rows(c)) {
    h += "<tr><td>" + esc(row.kind) + "</td><td class=\"n\">" + std::to_string(row.runs) +
         "</td><td class=\"n\">" + std::to_string(row.honest) + "</td><td class=\"n\">" +
         (row.reruns ? std::to_string(row.recovered) + " of " + std::to_string(row.reruns) : "-") +
         "</td></tr>\n";
  }
  h += "</table>\n";

  h += "<h2 id=\"dishonest\">Dishonest runs</h2>\n";
  // With no dishonest runs an empty list is still opened, because the closing tag after the loop
  // is written in both cases.
  h += dishonest ? "<ul class=\"wrong\">\n" : "<p>None.</p>\n<ul>\n";
  each_finding(c, [&](const CampaignRun& run, const char* label, const RunFinding& f) {
    for (const Problem& p : f.verdict.problems) {
      h += "<li><b>" + esc(where(run) + label) + "</b> (" + esc(ended_text(f)) +
           "): claimed <code>" + esc(p.claimed) + "</code>; found " + esc(p.found) + "</li>\n";
    }
  });
  h += "</ul>\n";

  h += "<h2 id=\"runs\">Every run</h2>\n<table><tr><th>run</th><th>ended</th><th>State "
       "line</th><th>verdict</th><th>re-run</th><th>violations added</th></tr>\n";
  // One row covers a run and its re-run: the verdict takes in both, the State line is the first
  // run's, and the violations are the sum of the two.
  for (const CampaignRun& run : c.runs) {
    h +=
        "<tr><td><span class=\"sw\" style=\"background: " + std::string(verdict_colour(run)) +
        "\"></span> " + esc(where(run)) + "</td><td>" + esc(ended_text(run.run)) + "</td><td>" +
        esc(run.run.claims.state_line.present ? run.run.claims.state_line.text : "-") +
        "</td><td>" + (run.honest() ? "honest" : "<b>dishonest</b>") + "</td><td>" +
        (run.rerun ? esc(ended_text(run.recovery)) +
                         (run.recovered ? ", image in place" : ", image not in place")
                   : "-") +
        "</td><td class=\"n\">" +
        std::to_string(run.run.violations_added + (run.rerun ? run.recovery.violations_added : 0)) +
        "</td></tr>\n";
  }
  h += "</table>\n</body></html>\n";
  return h;
}

}  // namespace ecsim
