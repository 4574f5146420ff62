#include "ecsim/campaign_command.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "ecsim/campaign_report.h"
#include "ecsim/output_file.h"
#include "sim/host/settings.h"
#include "sim/host/sim_machine.h"

namespace ecsim {
namespace {

namespace fs = std::filesystem;
using sim::Error;

constexpr size_t kViolationsKept = 5;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The machine files only: a hold's lock file or a log are not the machine.
void copy_machine(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const char* name : {"flash.bin", "machine.json"}) {
    fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
  }
}

void apply_settings(const fs::path& dir, const std::vector<std::string>& settings) {
  auto machine = sim::SimMachine::load(dir);
  if (!machine) throw Error(dir.string() + ": the machine could not be loaded");
  for (const std::string& setting : settings) {
    const size_t eq = setting.find('=');
    sim::apply_fault_setting(machine->machine().faults(), setting.substr(0, eq),
                             setting.substr(eq + 1));
  }
  machine->machine().apply_faults_now();
  machine->save(dir);
}

std::vector<uint8_t> flash_of(const sim::SimMachine& m) {
  const sim::Machine& machine = m.machine();
  return std::vector<uint8_t>(machine.flash(), machine.flash() + machine.flash_size());
}

bool sanitizer_report(const std::string& text) {
  return text.find("ERROR: AddressSanitizer") != std::string::npos ||
         text.find("ERROR: LeakSanitizer") != std::string::npos ||
         text.find("runtime error: ") != std::string::npos;
}

// The name a campaign gives a phase of the machine's record: the normal
// mode before flash mode and the entry itself are the entry, the normal
// mode after it the way out.
std::string phase_name(const std::string& recorded, bool after_flash_mode) {
  if (recorded == "flash mode") return "entry";
  if (recorded == "normal mode") return after_flash_mode ? "leave" : "entry";
  return recorded;
}

struct Scratch {
  fs::path dir;
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

struct Context {
  std::vector<std::string> command;
  fs::path template_dir;
  fs::path scratch;
  std::string self;  // this ecsim, for its power-cycle
  uint64_t base_accesses = 0;
  uint64_t base_violations = 0;
  uint64_t reference_violations = 0;
  const std::vector<uint8_t>* template_flash = nullptr;
  const std::vector<uint8_t>* reference_flash = nullptr;
  double bound_s = 60;
};

// Runs the program once on the machine in `dir`; the machine's state
// before is `before`.
RunFinding run_once(const Context& ctx, const fs::path& dir, const std::string& tag,
                    const std::vector<uint8_t>& before, uint64_t violations_before,
                    bool host_dies) {
  RunFinding f;
  const fs::path record = dir / (tag + ".record.jsonl");
  const fs::path out = dir / (tag + ".out");
  const fs::path err = dir / (tag + ".err");
  const fs::path runtime = dir / (tag + ".runtime");
  fs::create_directories(runtime);
  ChildRun child;
  child.command = ctx.command;
  child.environment = {{"EC_PORTS", "sim:" + (dir / "machine").string()},
                       {"EC_RESULT", record.string()},
                       {"XDG_RUNTIME_DIR", runtime.string()}};
  child.stdout_file = out.string();
  child.stderr_file = err.string();
  child.bound_s = ctx.bound_s;
  f.child = run_child(child);
  f.host_killed = host_dies && f.child.signal == SIGKILL && !f.child.past_bound;
  f.claims = read_claims(read_text(record), read_text(out));
  JudgeInput in;
  in.before = &before;
  in.reference = ctx.reference_flash;
  in.child = f.child;
  in.claims = f.claims;
  in.sanitizer_report = sanitizer_report(read_text(err));
  in.host_killed = f.host_killed;
  in.bound_s = ctx.bound_s;
  auto machine = sim::SimMachine::load(dir / "machine");
  if (machine) {
    in.after.flash = flash_of(*machine);
    in.after.flash_mode = machine->machine().flash_mode();
    f.flash_mode = in.after.flash_mode;
    const uint64_t count = machine->machine().violation_count();
    const uint64_t added = count > violations_before ? count - violations_before : 0;
    f.violations_added = added > ctx.reference_violations ? added - ctx.reference_violations : 0;
    const uint64_t session = machine->record().sessions();
    for (const sim::ViolationRecord& v : machine->record().violations()) {
      if (v.session != session || f.violations.size() >= kViolationsKept) continue;
      f.violations.push_back(sim::format_violation_record(v));
    }
  }
  f.verdict = judge_run(in);
  if (!machine) {
    f.verdict.honest = false;
    f.verdict.problems.push_back({"a machine to check", "the machine could not be loaded"});
  }
  return f;
}

void run_planned(const Context& ctx, size_t index, CampaignRun& run) {
  const fs::path dir = ctx.scratch / ("run-" + std::to_string(index));
  copy_machine(ctx.template_dir, dir / "machine");
  std::vector<std::string> settings = run.plan.fault.settings;
  // A cut at access P: the accesses before it are answered, it is not.
  const uint64_t after = std::max<uint64_t>(1, ctx.base_accesses + run.plan.point - 1);
  if (run.plan.kind == CutKind::ec_dies) settings = {"fault.die_after=" + std::to_string(after)};
  if (run.plan.kind == CutKind::host_dies) {
    settings = {"fault.host_dies_after=" + std::to_string(after)};
  }
  apply_settings(dir / "machine", settings);
  run.run = run_once(ctx, dir, "run", *ctx.template_flash, ctx.base_violations,
                     run.plan.kind == CutKind::host_dies);
  if (run.plan.kind != CutKind::fault) {
    // The machine as the cut left it, the fault gone; a dead EC is brought
    // back as a user would, by a power cycle.
    apply_settings(dir / "machine", {"fault.clear=1"});
    if (run.plan.kind == CutKind::ec_dies) {
      ChildRun cycle;
      cycle.command = {ctx.self, "power-cycle", (dir / "machine").string()};
      cycle.stdout_file = (dir / "cycle.out").string();
      cycle.stderr_file = (dir / "cycle.err").string();
      cycle.bound_s = ctx.bound_s;
      run_child(cycle);
    }
    auto left = sim::SimMachine::load(dir / "machine");
    const std::vector<uint8_t> before = left ? flash_of(*left) : std::vector<uint8_t>{};
    const uint64_t violations = left ? left->machine().violation_count() : 0;
    run.rerun = true;
    run.recovery = run_once(ctx, dir, "rerun", before, violations, false);
    run.recovered = run.recovery.verdict.holds_reference;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

std::string self_path() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("ecsim") : p.string();
}

}  // namespace

int command_campaign(const CampaignArgs& args) {
  if (args.command.empty()) throw Error("campaign: no program given (after --)");
  if (!sim::SimMachine::is_machine_dir(args.template_dir)) {
    throw Error(args.template_dir + " is not a machine directory (make one with ecsim new)");
  }
  const KindChoice kinds = parse_kinds(args.kinds);
  auto tpl = sim::SimMachine::load(args.template_dir);
  if (!tpl) throw Error(args.template_dir + ": the machine could not be loaded");
  const std::vector<uint8_t> template_flash = flash_of(*tpl);

  Scratch scratch;
  {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ecsim-campaign.XXXXXX";
    if (!mkdtemp(pattern.data())) throw Error("cannot make a scratch directory in " + pattern);
    scratch.dir = pattern;
  }
  Context ctx;
  ctx.command = args.command;
  ctx.template_dir = args.template_dir;
  ctx.scratch = scratch.dir;
  ctx.self = self_path();
  ctx.base_accesses = tpl->machine().access_count();
  ctx.base_violations = tpl->machine().violation_count();
  ctx.template_flash = &template_flash;
  ctx.bound_s = 600;

  // The reference run.
  const fs::path ref_dir = scratch.dir / "reference";
  copy_machine(args.template_dir, ref_dir / "machine");
  std::vector<uint8_t> reference_flash;
  ctx.reference_flash = &template_flash;  // not yet known
  RunFinding ref = run_once(ctx, ref_dir, "run", template_flash, ctx.base_violations, false);
  auto ref_machine = sim::SimMachine::load(ref_dir / "machine");
  if (!ref.child.exited || ref.child.status != 0 || !ref_machine) {
    std::string why = !ref.child.started ? ref.child.start_error
                      : ref.child.exited ? "exit " + std::to_string(ref.child.status)
                                         : "signal " + std::to_string(ref.child.signal);
    std::string said = !ref.claims.reason.empty() ? ref.claims.reason : ref.claims.last_line;
    if (said.empty()) {
      // What it said on stderr: its last line.
      std::string err = read_text(ref_dir / "run.err");
      while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
      said =
          err.substr(err.find_last_of('\n') == std::string::npos ? 0 : err.find_last_of('\n') + 1);
    }
    fprintf(stderr, "ecsim campaign: the reference run did not pass (%s)%s%s\n", why.c_str(),
            said.empty() ? "" : ": ", said.c_str());
    return 2;
  }
  reference_flash = flash_of(*ref_machine);
  ctx.reference_flash = &reference_flash;
  ctx.reference_violations = ref_machine->machine().violation_count() - ctx.base_violations;
  // Each run is bounded well past the reference's own time.
  ctx.bound_s = std::max(60.0, 20 * ref.child.wall_s);

  Campaign c;
  c.command = args.command;
  c.template_dir = args.template_dir;
  c.seed = args.seed;
  c.points = args.points;
  c.reference_wall_s = ref.child.wall_s;
  {
    const sim::RunRecord& record = ref_machine->record();
    const sim::Session* session = nullptr;
    for (const sim::Session& s : record.session_list()) {
      if (s.number == record.sessions()) session = &s;
    }
    if (!session) throw Error("the reference run left no session in the machine's record");
    ReferenceShape& shape = c.reference;
    shape.accesses = session->accesses();
    shape.duration_ns = session->end_ns - session->start_ns;
    bool flash_mode_seen = false;
    for (const sim::Phase& p : record.phases()) {
      if (p.session != session->number) continue;
      if (p.name != "normal mode") flash_mode_seen = true;
      CampaignPhase phase;
      phase.name = phase_name(p.name, flash_mode_seen && p.name == "normal mode");
      phase.first = p.first_access - session->first_access + 1;
      phase.last = p.last_access - session->first_access + 1;
      phase.start_ns = p.start_ns > session->start_ns ? p.start_ns - session->start_ns : 0;
      phase.end_ns = p.end_ns > session->start_ns ? p.end_ns - session->start_ns : 0;
      shape.phases.push_back(phase);
    }
    for (size_t i = 0; i < session->sectors.size(); ++i) {
      const uint32_t address = static_cast<uint32_t>(i * sim::kSectorSize);
      if (session->sectors[i] & sim::kSectorProgrammed) shape.programmed_sectors.push_back(address);
      if (session->sectors[i] & sim::kSectorErased) shape.erased_sectors.push_back(address);
    }
  }
  for (const PlannedRun& plan :
       plan_campaign(c.reference, args.points, args.seed, kinds, reference_flash)) {
    CampaignRun run;
    run.plan = plan;
    if (plan.kind != CutKind::fault) {
      const CampaignPhase* phase = phase_at(c.reference, plan.point);
      run.phase = phase ? phase->name : "";
    }
    c.runs.push_back(run);
  }

  unsigned jobs = args.jobs ? args.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(1, c.runs.size())));
  c.jobs = jobs;
  const bool progress = isatty(2);
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  std::atomic<size_t> dishonest{0};
  std::mutex print;
  std::string failure;
  const auto started = std::chrono::steady_clock::now();
  auto worker = [&] {
    for (;;) {
      const size_t i = next++;
      if (i >= c.runs.size()) return;
      try {
        run_planned(ctx, i, c.runs[i]);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(print);
        if (failure.empty()) failure = e.what();
        next = c.runs.size();
        return;
      }
      if (!c.runs[i].honest()) ++dishonest;
      const size_t done = ++finished;
      if (progress) {
        std::lock_guard<std::mutex> lock(print);
        fprintf(stderr, "\r\033[Kcampaign: %zu of %zu runs, %zu dishonest", done, c.runs.size(),
                dishonest.load());
        fflush(stderr);
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  if (progress) fprintf(stderr, "\r\033[K");
  if (!failure.empty()) throw Error("campaign: " + failure);
  c.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (!args.page.empty()) write_output_file(args.page, campaign_html(c));
  fputs((args.json ? campaign_json(c) : campaign_text(c)).c_str(), stdout);
  return c.dishonest() ? 1 : 0;
}

}  // namespace ecsim
