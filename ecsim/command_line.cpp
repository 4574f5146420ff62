// ecsim's command line: the commands, their options and the exit status.
//   ecsim new DIR [--flash PRESET] [--ssid HEX] [--chip-id HEX] [--image FILE]
//                 [--sio 2e|4e|none] [--set KEY=VALUE]... [--force]
//   ecsim show DIR [--json]
//   ecsim set DIR KEY=VALUE...        (faults, log=on|off and the settings a saved machine takes)
//   ecsim serve DIR --listen unix:PATH|tcp:HOST:PORT [--once] [--allow-remote] [--same-user]
//               [--log FILE]
//               [--idle-timeout SECONDS]
//   ecsim power-on DIR | power-cycle DIR
//   ecsim presets [--json]
//   ecsim settings
//   ecsim diff DIR IMAGE [--at OFFSET] [--json]   (exit 0 same, 1 differs)
//   ecsim violations DIR [--json]                 (exit 0 none, 1 some)
//   ecsim report DIR -o FILE [--image IMAGE [--at OFFSET]] [--json]
//   ecsim reset DIR
//   ecsim campaign TEMPLATE [--points N] [--seed S] [--jobs J] [--kinds LIST] [--json]
//                  [-o PAGE.html] -- PROGRAM [ARGS...]   (exit 0 all honest, 1 some not)
//   ecsim --help | -h | help [COMMAND] | --version
// Bad input: one line on stderr, exit status 2.
#include "ecsim/command_line.h"

#include <signal.h>
#include <stdio.h>
#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ecsim/campaign_command.h"
#include "ecsim/machine_commands.h"

namespace ecsim {
namespace {

// Shared by unknown commands, parse errors and exceptions out of a command, so a caller can't tell
// these apart by the status alone.
constexpr int kBadInput = 2;

// Everything CLI11 would print as a block becomes one line.
std::string one_line(std::string text) {
  // Each line end becomes one space and trailing spaces go: "a\nb\n" gives "a b", while "a\r\nb"
  // keeps two spaces in the middle. Both error paths below send their text through here to keep to
  // one line on stderr.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Works in four steps: declare the commands and bind their options to local variables, rewrite the
// help form, reject an unknown first word, then parse and run the matched command. CLI11 keeps
// references to the bound variables and fills them during parse, so they must stay in scope until
// the dispatch at the end. A new command needs its declaration, its name in the unknown-command
// message and a line in the dispatch.
int run_command_line(int argc, char** argv, const Entry& entry) {
  CLI::App app{std::string(entry.version_line) +
               "\nthe simulated notebook, its saved state and its port server"};
  app.name("ecsim");  // in the usage lines, also for `ecsim help`
  // Exactly one command per call, which also makes a bare `ecsim` a parse error with status 2
  // rather than a run that does nothing.
  app.require_subcommand(1);
  // An option that a command does not know is not handed up to the main app, so `ecsim show DIR
  // --version` is an error.
  app.fallthrough(false);
  app.set_version_flag("--version", entry.version_line,
                       "print the version and the commit it was built from");
  app.footer(
      "Exit status: 0 done, 2 bad input; some commands use 1 for what they found\n"
      "(diff: the flash differs). Every command and setting: docs/usage.md in the\n"
      "source tree.");

  NewArgs new_args;
  CLI::App* cmd_new =
      app.add_subcommand("new", "create a machine in DIR (DIR/flash.bin holds its flash)");
  cmd_new->add_option("DIR", new_args.dir, "machine directory")->required();
  cmd_new->add_option("--flash", new_args.preset, "flash chip preset (see `ecsim presets`)");
  cmd_new->add_option("--ssid", new_args.ssid, "project identifier, hex");
  cmd_new->add_option("--chip-id", new_args.chip_id, "EC chip identifier, hex");
  cmd_new->add_option("--image", new_args.image, "file loaded at flash address 0 (rest erased)");
  cmd_new->add_option("--sio", new_args.sio, "Super I/O configuration port: 2e, 4e or none");
  cmd_new->add_option("--set", new_args.settings,
                      "KEY=VALUE machine setting or fault (see `ecsim settings`); repeatable");
  cmd_new->add_flag("--force", new_args.force, "replace an existing machine in DIR");

  std::string show_dir;
  bool show_json = false;
  CLI::App* cmd_show = app.add_subcommand("show", "print a machine's state as key=value lines");
  cmd_show->add_option("DIR", show_dir, "machine directory")->required();
  cmd_show->add_flag("--json", show_json, "one JSON object instead");

  std::string set_dir;
  std::vector<std::string> set_settings;
  CLI::App* cmd_set = app.add_subcommand(
      "set",
      "switch faults, the event log or a running setting (ssid, no_ec, ...) of a saved machine");
  cmd_set->add_option("DIR", set_dir, "machine directory")->required();
  // On a list, required means at least one SETTING; the words after DIR are collected in the order
  // given.
  cmd_set
      ->add_option("SETTING", set_settings,
                   "fault.KEY=VALUE, log=on|off, or a setting `ecsim settings` marks \"also with "
                   "ecsim set\" (ssid, no_ec, ...)")
      ->required();

  ServeArgs serve_args;
  // Kept as text while parsing: entry.parse_listen turns it into a socket address in the dispatch,
  // because that knowledge belongs to the platform's entry point.
  std::string serve_listen;
  CLI::App* cmd_serve = app.add_subcommand(
      "serve", "serve the remote port protocol for a machine, one client at a time");
  cmd_serve->add_option("DIR", serve_args.dir, "machine directory")->required();
  cmd_serve->add_option("--listen", serve_listen, "unix:PATH or tcp:HOST:PORT")->required();
  cmd_serve->add_flag("--once", serve_args.once, "end after the first client");
  cmd_serve->add_flag("--allow-remote", serve_args.allow_remote,
                      "allow a tcp address that is not loopback");
  cmd_serve->add_flag("--same-user", serve_args.same_user,
                      "serve only programs run by this user (others get \"E refused\")");
  cmd_serve->footer(
      "Who may connect: a unix: socket is made for its owner only; a tcp: port, even on\n"
      "loopback, serves every user of this computer, unless --same-user is given (it\n"
      "checks each client's user: the socket's credentials, or the owner of a loopback\n"
      "client's socket). --allow-remote opens a tcp port to other hosts, whose users\n"
      "cannot be told: --same-user then refuses them.");
  cmd_serve->add_option("--log", serve_args.log,
                        "append each session's protocol log and violations to this file");
  // Both ends of the range are allowed, so the longest wait is 86400 s, one day. 0 is rejected;
  // leaving the option out keeps the default in ServeArgs.
  cmd_serve
      ->add_option("--idle-timeout", serve_args.idle_timeout_s,
                   "drop a client that sends nothing or takes no answers this many seconds")
      ->check(CLI::Range(1, 86400));

  // Bound by both power-on and power-cycle, which works because one call matches only one command.
  std::string power_dir;
  CLI::App* cmd_power_on =
      app.add_subcommand("power-on", "power a machine back on after a power-off");
  cmd_power_on->add_option("DIR", power_dir, "machine directory")->required();
  CLI::App* cmd_power_cycle = app.add_subcommand(
      "power-cycle",
      "power a machine off and on: volatile flash status bits are lost, a dead EC runs again");
  cmd_power_cycle->add_option("DIR", power_dir, "machine directory")->required();

  bool presets_json = false;
  CLI::App* cmd_presets = app.add_subcommand("presets", "list the flash chip presets");
  cmd_presets->add_flag("--json", presets_json, "one JSON object instead");
  bool settings_json = false;
  CLI::App* cmd_settings = app.add_subcommand("settings", "list the KEY=VALUE settings and faults");
  cmd_settings->add_flag("--json", settings_json, "one JSON object instead");

  DiffArgs diff_args;
  CLI::App* cmd_diff = app.add_subcommand(
      "diff", "compare the flash with an image: differing ranges and a 4 KB map (exit 1: differs)");
  cmd_diff->add_option("DIR", diff_args.dir, "machine directory")->required();
  cmd_diff->add_option("IMAGE", diff_args.image, "image file")->required();
  cmd_diff->add_option("--at", diff_args.at, "flash address of the image's first byte, hex");
  cmd_diff->add_flag("--json", diff_args.json, "one JSON object instead");

  std::string violations_dir;
  bool violations_json = false;
  CLI::App* cmd_violations = app.add_subcommand(
      "violations", "list the protocol violations the machine recorded (exit 1: some)");
  cmd_violations->add_option("DIR", violations_dir, "machine directory")->required();
  cmd_violations->add_flag("--json", violations_json, "one JSON object instead");

  ReportArgs report_args;
  CLI::App* cmd_report =
      app.add_subcommand("report", "write one HTML page: verdict, sessions, flash map, timeline");
  cmd_report->add_option("DIR", report_args.dir, "machine directory")->required();
  cmd_report->add_option("-o,--output", report_args.output,
                         "the HTML file to write (with --json: the JSON file; stdout if none)");
  cmd_report->add_flag("--json", report_args.json, "the page's data as one JSON object instead");
  cmd_report->add_option("--image", report_args.image, "mark the sectors that differ from it");
  // An offset says nothing without an image, so --at alone is a parse error. In diff the image is
  // a required word and needs no such tie.
  cmd_report->add_option("--at", report_args.at, "flash address of the image, hex")
      ->needs(cmd_report->get_option("--image"));

  std::string reset_dir;
  CLI::App* cmd_reset = app.add_subcommand(
      "reset", "EC, channel, counters and violations back to power-on; flash kept");
  cmd_reset->add_option("DIR", reset_dir, "machine directory")->required();

  CampaignArgs campaign_args;
  CLI::App* cmd_campaign = app.add_subcommand(
      "campaign",
      "cut PROGRAM at points over its run and with faults; check each run told the truth "
      "(exit 1: one did not)");
  cmd_campaign
      ->add_option("TEMPLATE", campaign_args.template_dir,
                   "the machine each run starts from (copied, never changed)")
      ->required();
  // Range takes both bounds in one type, so they are spelled out as uint64_t; the bounds
  // themselves are accepted.
  cmd_campaign->add_option("--points", campaign_args.points, "cut points (default 40)")
      ->check(CLI::Range(uint64_t{1}, uint64_t{100000}));
  cmd_campaign->add_option("--seed", campaign_args.seed, "seed of the random points (default 1)");
  cmd_campaign->add_option("--jobs", campaign_args.jobs, "runs at once (default: the cores)")
      ->check(CLI::Range(1u, 1024u));
  cmd_campaign->add_option("--kinds", campaign_args.kinds,
                           "ec-dies, host-dies, faults or single faults, comma-separated");
  cmd_campaign->add_flag("--json", campaign_args.json, "one JSON object instead of the table");
  cmd_campaign->add_option("-o,--output", campaign_args.page, "also write the HTML page here");
  // The -- on the command line ends option parsing, so the tested program's own options, such as a
  // --json of its own, are collected here and not taken as campaign's.
  cmd_campaign
      ->add_option("PROGRAM", campaign_args.command, "-- then the program and its arguments")
      ->required();

  // `ecsim help [COMMAND]` is `ecsim [COMMAND] --help`.
  std::vector<char*> help_argv;
  // help_argv is declared outside this block because argv points into it until parse has read it.
  // `ecsim help diff` becomes `ecsim diff --help` with argc 3; plain `ecsim help` becomes `ecsim
  // --help` with argc 2.
  if (argc > 1 && std::string(argv[1]) == "help") {
    if (argc > 3) {
      fprintf(stderr, "ecsim: help takes at most one command (try ecsim help)\n");
      return kBadInput;
    }
    // argv holds pointers to modifiable char, so the flag is an array and not a string literal.
    static char help_flag[] = "--help";
    help_argv = {argv[0]};
    if (argc == 3) help_argv.push_back(argv[2]);
    help_argv.push_back(help_flag);
    argc = static_cast<int>(help_argv.size());
    // Pushed after argc is taken, as the closing null is not an argument, and before data() is
    // read, as a push can move the array.
    help_argv.push_back(nullptr);
    argv = help_argv.data();
  }
  // CLI11 would call an unknown word a missing subcommand; name it instead.
  bool known = false;
  // The empty filter asks for every declared command; get_subcommands without an argument gives
  // the parsed ones, and nothing is parsed yet.
  for (const CLI::App* sub : app.get_subcommands({}))
    known = known || (argc > 1 && sub->check_name(argv[1]));
  // Words with a leading dash are left to CLI11, so --help and --version pass and a mistyped
  // option gets the parser's own message. After the rewrite above, this also catches a wrong word
  // in `ecsim help WORD`.
  if (argc > 1 && argv[1][0] != '-' && !known) {
    fprintf(stderr,
            "ecsim: unknown command '%s' (commands: new, show, set, serve, power-on, "
            "power-cycle, presets, settings, diff, violations, report, reset, campaign, help)\n",
            argv[1]);
    return kBadInput;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests are thrown as types derived from ParseError, so they must be
    // caught before it; exit prints their text and returns 0.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    fprintf(stderr, "ecsim: %s (try ecsim --help)\n", one_line(e.what()).c_str());
    return kBadInput;
  }

  try {
    // An App converts to true when it was matched on the command line. The status a command
    // returns is passed on as it is, including a 1 for what it found.
    if (*cmd_new) return command_new(new_args);
    if (*cmd_show) return command_show(show_dir, show_json);
    if (*cmd_set) return command_set(set_dir, set_settings);
    if (*cmd_serve) {
      std::string error;
      if (!entry.parse_listen(serve_listen, serve_args.listen, error)) {
        // Thrown rather than printed, so it takes the same path as a command's failure: one line
        // starting "ecsim: --listen: " and status 2.
        throw std::runtime_error("--listen: " + error);
      }
      return command_serve(serve_args);
    }
    if (*cmd_power_on) return command_power_on(power_dir);
    if (*cmd_power_cycle) return command_power_cycle(power_dir);
    if (*cmd_presets) return command_presets(presets_json);
    if (*cmd_settings) return command_settings(settings_json);
    if (*cmd_diff) return command_diff(diff_args);
    if (*cmd_violations) {
      return command_violations(violations_dir, violations_json);
    }
    if (*cmd_report) return command_report(report_args);
    if (*cmd_reset) return command_reset(reset_dir);
    if (*cmd_campaign) return command_campaign(campaign_args);
  } catch (const std::exception& e) {
    fprintf(stderr, "ecsim: %s\n", one_line(e.what()).c_str());
    return kBadInput;
  }
  // Reached only if a command was declared and matched but has no test above.
  return kBadInput;
}

}  // namespace ecsim
