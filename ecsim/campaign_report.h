#pragma once
// A campaign's findings and their three forms: the table by kind with each
// dishonest run (text), the same as one JSON object ("version": 1), and a
// page in the report's style with a strip over the reference run's time
// line coloured by the verdict at each point.
#include <cstdint>
#include <string>
#include <vector>

#include "ecsim/campaign_child.h"
#include "ecsim/campaign_claims.h"
#include "ecsim/campaign_plan.h"
#include "ecsim/campaign_verdict.h"

namespace ecsim {

// One program run of a campaign (a cut or fault run, or the re-run after it).
struct RunFinding {
  ChildResult child;
  RunClaims claims;
  Verdict verdict;
  bool host_killed = false;
  bool flash_mode = false;              // the EC was in flash mode afterwards
  uint64_t violations_added = 0;        // over the reference run's
  std::vector<std::string> violations;  // the first few, as `ecsim violations` gives them
};

struct CampaignRun {
  PlannedRun plan;
  std::string phase;  // the reference's phase at the point; empty for a fault
  RunFinding run;
  bool rerun = false;  // a recovery re-run was made
  RunFinding recovery;
  bool recovered = false;  // the re-run left the reference's flash
  bool honest() const { return run.verdict.honest && (!rerun || recovery.verdict.honest); }
};

struct Campaign {
  std::vector<std::string> command;  // PROGRAM ARGS...
  std::string template_dir;
  uint64_t seed = 0;
  uint64_t points = 0;
  unsigned jobs = 1;
  ReferenceShape reference;
  double reference_wall_s = 0;
  std::vector<CampaignRun> runs;
  double wall_s = 0;
  uint64_t dishonest() const;
};

std::string campaign_text(const Campaign& c);
std::string campaign_json(const Campaign& c);
std::string campaign_html(const Campaign& c);

// A point's colour on the strip: honest and back to the image after one
// re-run (or none needed), honest but not back, dishonest.
const char* verdict_colour(const CampaignRun& run);

}  // namespace ecsim
