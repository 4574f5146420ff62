/*
 * Carries out the ecsim subcommands, most of them on a machine directory: load the saved machine,
 * read or change it, save it, print the outcome. Commands that only read use load_machine() and
 * take no lock, so they work on the last save. Those that change an existing machine use
 * load_held(), whose lock lives in the command's local `hold` and so covers the save; command_new
 * takes the lock itself, as it has no machine to load. command_serve hands its machine to a
 * MachineTarget and stops through g_stop, the one variable shared at file scope. Failures leave as
 * exceptions, while diff and violations use exit status 1 for a finding.
 */
#include "ecsim/machine_commands.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "ecsim/flash_diff.h"
#include "ecsim/html_report.h"
#include "ecsim/json_answers.h"
#include "ecsim/machine_target.h"
#include "ecsim/output_file.h"
#include "ecsim/serve_status.h"
#include "remote/port_server.h"
#include "sim/host/bounded_read.h"
#include "sim/host/machine_lock.h"
#include "sim/host/settings.h"
#include "sim/host/sim_machine.h"

namespace ecsim {
namespace {

namespace fs = std::filesystem;
using sim::Error;

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". "a=" is accepted with an
// empty value; "a" and "=b" throw.
void split_setting(const std::string& text, std::string& key, std::string& value) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw Error("setting \"" + text + "\" is not KEY=VALUE");
  }
  key = text.substr(0, eq);
  value = text.substr(eq + 1);
}

// A machine directory may be created fresh, or replaced with --force when it
// already holds a machine; any other existing path is left alone.
void check_new_dir(const std::string& dir, bool force) {
  std::error_code ec;
  fs::file_status st = fs::status(dir, ec);
  if (!fs::exists(st)) return;
  if (!fs::is_directory(st)) throw Error(dir + " exists and is not a directory");
  // Empty but for a hold's lock file (this command's own, or a dead one's).
  bool empty = true;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    empty = empty && entry.path().filename() == sim::kLockFile;
  }
  // A directory that could not be opened gives an end iterator, so the loop does not run and
  // `empty` is still true. The error has to be looked at before `empty` is.
  if (ec) throw Error("cannot read '" + dir + "': " + ec.message());
  if (empty) return;
  // Tested before `force`, so --force never opens the way into a directory that holds something
  // other than a machine.
  if (!sim::SimMachine::is_machine_dir(dir)) {
    throw Error(dir + " exists and is not a machine directory; refusing to write into it");
  }
  if (!force) throw Error(dir + " already holds a machine (use --force to replace it)");
}

void check_machine_dir(const std::string& dir) {
  if (!sim::SimMachine::is_machine_dir(dir)) {
    std::error_code ec;
    // The machine test has failed already; this only chooses between the two messages.
    if (!fs::exists(dir, ec)) throw Error(dir + ": no such machine directory");
    throw Error(dir + " is not a machine directory (no flash.bin and machine state)");
  }
}

// The machine as last saved, for the commands that only read it.
std::unique_ptr<sim::SimMachine> load_machine(const std::string& dir) {
  check_machine_dir(dir);
  auto machine = sim::SimMachine::load(dir);
  // Callers use the returned pointer without testing it, so null must not get past this point.
  if (!machine) throw Error(dir + ": the machine could not be loaded");
  return machine;
}

// DIR held by `command` ("ecsim set"), refused at once while another holds it.
std::unique_ptr<sim::MachineLock> hold_machine(const std::string& dir, const std::string& command) {
  // The lock lasts as long as the returned object. Its own error says nothing certain about which
  // directory was meant, so the catch puts the directory in front.
  try {
    return std::make_unique<sim::MachineLock>(dir, command);
  } catch (const Error& e) {
    throw Error(dir + ": " + e.what());
  }
}

// The machine for a command that changes it: held from the load to the
// save, when `hold` goes.
std::unique_ptr<sim::SimMachine> load_held(const std::string& dir, const std::string& command,
                                           std::unique_ptr<sim::MachineLock>& hold) {
  // Checked before locking, so that a mistyped directory is reported as such and not as a lock
  // failure. The load comes after the lock: a machine loaded earlier could be changed by another
  // holder, and the later save would undo that change.
  check_machine_dir(dir);
  hold = hold_machine(dir, command);
  return load_machine(dir);
}

// The image placed at --at in the machine's flash, checked to fit; no more
// of it is read than fits.
FlashDiff diff_against(const sim::SimMachine& machine, const std::string& image_path,
                       const std::string& at, std::vector<uint8_t>& image, uint32_t& offset) {
  offset = at.empty() ? 0 : sim::parse_hex(at, 32, "--at");
  const uint32_t size = machine.machine().flash_size();
  uint64_t image_size = 0;
  // The limit is the room behind the offset, or 0 for an offset past the end, where the
  // subtraction would wrap. `image_size` is what the check below compares with that room.
  image =
      sim::read_regular_file(image_path, "image", offset < size ? size - offset : 0, image_size);
  // The offset is tested first so that size - offset cannot wrap. With a flash of 1048576 bytes
  // and offset 1044480 the room is 4096: an image of 4096 bytes fits, one of 4097 is refused.
  if (offset >= size || image_size > size - offset) {
    char at_text[16];  // the offset as --at takes it, also when --at was not given
    std::snprintf(at_text, sizeof at_text, "0x%X", static_cast<unsigned>(offset));
    throw Error("image '" + image_path + "' of " + std::to_string(image_size) +
                " bytes at offset " + at_text + " does not fit the " + std::to_string(size) +
                "-byte flash");
  }
  return diff_flash(machine.machine().flash(), size, image, offset);
}

// The type a signal handler may write to; command_serve passes its address on as the server's stop
// flag.
volatile sig_atomic_t g_stop = 0;

// Only sets the flag, since saving or printing is not allowed inside a signal handler; the work of
// stopping is left to normal code.
void on_stop_signal(int) {
  g_stop = 1;
}

void install_stop_handlers() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: waits return and see the flag
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);  // a closed terminal: the session is saved as for SIGTERM
  // A write to a client that has gone then fails with an error instead of ending the process
  // before the session is saved.
  signal(SIGPIPE, SIG_IGN);
}

// What power coming back did, for power-on and power-cycle.
std::string cold_start_text(bool was_dead) {
  std::string text =
      "EC, channel and volatile flash status bits as at power-on; flash and session record kept";
  if (was_dead) text += "; the EC that had stopped answering runs again (fault.die_after spent)";
  return text;
}

}  // namespace

// The options are parsed and the machine is built in memory before the directory is created, so a
// bad setting leaves no new directory behind.
int command_new(const NewArgs& args) {
  check_new_dir(args.dir, args.force);
  sim::Options options;
  options.preset = args.preset;
  options.image = args.image;
  if (!args.image.empty()) {
    std::error_code ec;
    if (fs::is_directory(args.image, ec)) {
      throw Error("cannot read image file '" + args.image + "': it is a directory");
    }
  }
  // An empty flag counts as not given and leaves the default of sim::Options in place.
  if (!args.sio.empty()) options.sio = args.sio;
  if (!args.ssid.empty()) {
    options.config.ssid = static_cast<uint16_t>(sim::parse_hex(args.ssid, 16, "--ssid"));
  }
  if (!args.chip_id.empty()) {
    options.config.chip_id = static_cast<uint16_t>(sim::parse_hex(args.chip_id, 16, "--chip-id"));
  }
  // --set comes last: it can say everything the flags say, and more.
  for (const std::string& setting : args.settings) {
    std::string key, value;
    split_setting(setting, key, value);
    sim::apply_setting(options, key, value);
  }
  auto machine = sim::SimMachine::create(options);
  if (!machine) throw Error("the machine could not be created");
  std::error_code created;
  // The directory must exist before it can be locked. One that is there already is no error.
  fs::create_directories(args.dir, created);
  if (created) throw Error("cannot create '" + args.dir + "': " + created.message());
  auto hold = hold_machine(args.dir, "ecsim new");
  check_new_dir(args.dir, args.force);  // again, now that no other user can come between
  machine->save(args.dir);
  printf("created %s: flash %s, %u bytes\n", args.dir.c_str(), machine->preset_name().c_str(),
         static_cast<unsigned>(machine->machine().flash_size()));
  return 0;
}

int command_show(const std::string& dir, bool json) {
  auto machine = load_machine(dir);
  fputs((json ? show_json(*machine) : machine->describe()).c_str(), stdout);
  return 0;
}

int command_set(const std::string& dir, const std::vector<std::string>& settings) {
  std::unique_ptr<sim::MachineLock> hold;
  auto machine = load_held(dir, "ecsim set", hold);
  // All settings are checked before anything is saved.
  sim::Faults faults = machine->machine().faults();
  // Like the faults, the configuration is changed in a copy, so a setting that throws halfway
  // through the list leaves the loaded machine as it was too.
  sim::Config config = machine->machine().config();
  bool log = machine->record().log_enabled();
  for (const std::string& setting : settings) {
    std::string key, value;
    split_setting(setting, key, value);
    // The key picks one of three ways: "log" exactly, the prefix "fault." as in fault.die_after,
    // and the rest as live configuration. Settings apply in the order given, so log=on followed by
    // log=off ends with off.
    if (key == "log") {
      log = sim::parse_on_off(value, key);
    } else if (key.rfind("fault.", 0) == 0) {
      sim::apply_fault_setting(faults, key, value);
    } else {
      sim::apply_live_setting(config, key, value);
    }
  }
  // Run after the loop, on the final set of faults, and before the first change to the machine.
  sim::check_faults_fit(faults, machine->machine().chip());
  machine->record().set_log(log);
  machine->machine().change_settings(config);
  machine->machine().faults() = faults;
  // Has to follow the assignment above, as it works from the faults the machine now holds.
  machine->machine().apply_faults_now();
  machine->save(dir);
  // A fault decides what happens next; the EC that died already is the
  // machine's state, which only power brings back.
  if (machine->machine().dead() && !machine->machine().powered_off()) {
    printf("%s: the EC is still dead (faults change what comes next): ecsim power-cycle %s\n",
           dir.c_str(), dir.c_str());
  }
  return 0;
}

int command_serve(const ServeArgs& args) {
  std::unique_ptr<sim::MachineLock> hold;
  // The target takes over the machine, while the lock stays in this function. `hold` is declared
  // first and so destroyed last, which keeps the directory locked for as long as the target
  // exists.
  MachineTarget target(load_held(args.dir, "ecsim serve", hold), args.dir, args.log);
  install_stop_handlers();
  remote::ServeOptions options;
  options.once = args.once;
  options.allow_remote = args.allow_remote;
  if (args.same_user) options.only_user = geteuid();
  options.idle_timeout_s = args.idle_timeout_s;
  options.stop = &g_stop;
  options.on_listening = [](const std::string& bound) {
    printf("listening on %s\n", bound.c_str());
    // Into a pipe stdout is fully buffered, so without the flush a script waiting for this line
    // would not get it while the server runs.
    fflush(stdout);
  };
  // On a terminal a live line while a client runs; piped, a line per session.
  ServeStatus shown(stderr, isatty(STDERR_FILENO) == 1);
  // The callbacks hold `shown` by reference, which is sound because it lives until this function
  // returns, after serve() is done.
  options.report = [&shown](const std::string& line) { shown.report(line); };
  options.on_progress = [&shown](const remote::SessionProgress& p) { shown.show(p); };
  options.on_session_end = [&shown](const remote::SessionProgress& p, const std::string& how) {
    shown.end(p, how);
  };
  std::string error;
  int status = remote::serve(target, args.listen, options, error);
  if (status == 2) shown.report(error);
  return status;
}

int command_power_on(const std::string& dir) {
  std::unique_ptr<sim::MachineLock> hold;
  auto machine = load_held(dir, "ecsim power-on", hold);
  if (!machine->machine().powered_off()) {
    throw Error(dir + " is powered on; power-on follows a power-off (power-cycle does both)");
  }
  // Read before power comes back, because power_on() revives a dead EC and the message needs the
  // earlier state.
  const bool was_dead = machine->machine().dead();
  machine->machine().power_on();
  machine->save(dir);
  printf("powered on %s: %s\n", dir.c_str(), cold_start_text(was_dead).c_str());
  return 0;
}

int command_power_cycle(const std::string& dir) {
  std::unique_ptr<sim::MachineLock> hold;
  auto machine = load_held(dir, "ecsim power-cycle", hold);
  const bool was_dead = machine->machine().dead();
  // No check of the power state here, unlike in power-on: the pair runs whether the machine was
  // on, off or dead.
  machine->machine().power_off();
  machine->machine().power_on();
  machine->save(dir);
  printf("power-cycled %s: %s\n", dir.c_str(), cold_start_text(was_dead).c_str());
  return 0;
}

int command_presets(bool json) {
  fputs((json ? presets_json() : sim::presets_text()).c_str(), stdout);
  return 0;
}

int command_diff(const DiffArgs& args) {
  auto machine = load_machine(args.dir);
  std::vector<uint8_t> image;
  uint32_t offset = 0;
  const FlashDiff diff = diff_against(*machine, args.image, args.at, image, offset);
  // Valid only after diff_against(), which fills `image` and `offset`. The image passed the fit
  // check, so its size fits 32 bits.
  const uint32_t size = static_cast<uint32_t>(image.size());
  fputs((args.json ? diff_json(*machine, diff, {args.image, offset, size})
                   : diff_text(diff, args.image, offset, size))
            .c_str(),
        stdout);
  return diff.equal() ? 0 : 1;
}

int command_violations(const std::string& dir, bool json) {
  auto machine = load_machine(dir);
  const uint64_t total = machine->machine().violation_count();
  fputs((json ? violations_json(*machine) : sim::violations_listing(machine->record(), total))
            .c_str(),
        stdout);
  // The status follows the machine's own count and not the kept records, so violations that are no
  // longer listed still give 1.
  return total == 0 ? 0 : 1;
}

int command_report(const ReportArgs& args) {
  auto machine = load_machine(args.dir);
  std::vector<uint8_t> image;
  uint32_t offset = 0;
  FlashDiff diff;
  if (!args.image.empty()) diff = diff_against(*machine, args.image, args.at, image, offset);
  // Null marks that no image was given; otherwise the untouched `diff` would look like the result
  // of a comparison.
  const FlashDiff* compared = args.image.empty() ? nullptr : &diff;
  const ImagePlace place{args.image, offset, static_cast<uint32_t>(image.size())};
  if (args.json) {
    const std::string data = report_json(*machine, args.dir, compared, place);
    // Returns before the "wrote" line, so that stdout holds the JSON and nothing else.
    if (args.output.empty()) {
      fputs(data.c_str(), stdout);
      return 0;
    }
    write_output_file(args.output, data);
  } else {
    if (args.output.empty()) throw Error("report: -o FILE names the page to write");
    write_output_file(args.output, html_report(*machine, args.dir, compared, place));
  }
  printf("wrote %s\n", args.output.c_str());
  return 0;
}

int command_reset(const std::string& dir) {
  std::unique_ptr<sim::MachineLock> hold;
  auto machine = load_held(dir, "ecsim reset", hold);
  // restarted() gives a separate machine, and that one is saved over DIR while the lock is still
  // held; the loaded one is dropped unsaved.
  machine->restarted()->save(dir);
  printf("reset %s: EC, channel, counters and violations back to power-on; flash kept\n",
         dir.c_str());
  return 0;
}

int command_settings(bool json) {
  fputs((json ? settings_json() : sim::settings_help()).c_str(), stdout);
  return 0;
}

}  // namespace ecsim
