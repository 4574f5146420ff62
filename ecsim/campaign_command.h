#pragma once
// `ecsim campaign TEMPLATE [--points N] [--seed S] [--jobs J] [--kinds LIST]
// [--json] [-o PAGE.html] -- PROGRAM [ARGS...]`: PROGRAM run once as the
// reference on a copy of the machine TEMPLATE, then once per cut point and
// per fault on fresh copies, each run held against what its copy holds.
#include <cstdint>
#include <string>
#include <vector>

namespace ecsim {

struct CampaignArgs {
  std::string template_dir;
  uint64_t points = 40;
  uint64_t seed = 1;
  unsigned jobs = 0;  // 0: one per core
  std::string kinds = "ec-dies,host-dies,faults";
  bool json = false;
  std::string page;                  // -o: the HTML page
  std::vector<std::string> command;  // PROGRAM ARGS...
};

// Exit 0 when every run was honest, 1 when any was not; bad input (and a
// reference run that does not pass) throws or returns 2 with one line.
int command_campaign(const CampaignArgs& args);

}  // namespace ecsim
