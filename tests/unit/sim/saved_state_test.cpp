// A saved machine on disk: the loader refuses states whose values fit their
// types but not each other, a save is all or nothing whatever step of it
// fails or is cut short, only a save's own files are rolled forward, and one
// user holds the machine at a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "sim/host/bounded_read.h"
#include "sim/host/machine_files.h"
#include "sim/host/machine_lock.h"
#include "sim/host/sim_machine.h"

namespace {

namespace fs = std::filesystem;

// Gives a test its own directory path, made from the process id and the test's name, so test
// processes running side by side do not share files. The directory itself does not exist until
// something saves into it.
class SavedState : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sim_saved_state_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed earlier process may have had the same id and left its files behind.
    fs::remove_all(dir_);
  }
  void TearDown() override {
    // The hook is global to the process. Without this, a test that stops at a failed ASSERT would
    // leave its hook active for the saves of the next test.
    sim::set_save_step_hook(nullptr);
    fs::remove_all(dir_);
  }

  // A missing file reads as an empty string and raises no error, so a caller that must tell the
  // two apart has to check the listing as well.
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Directory iteration has no fixed order, and the set makes the result comparable with an
  // expected list of names.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

const std::set<std::string> kJustTheMachine = {"flash.bin", "machine.json"};

// --- The state as a whole -------------------------------------------------

TEST_F(SavedState, TheLoaderRefusesValuesThatDoNotFitEachOther) {
  struct Case {
    // An empty name selects the default machine.
    const char* preset;
    // (path under the document, value) pairs written over a fresh machine
    std::vector<std::pair<std::string, uint64_t>> edits;
    // A part of the expected message is enough, as the check searches for it within the whole
    // text.
    const char* problem;
  };
  // The edited numbers can be stored in their fields but contradict the rest of the machine, such
  // as 255 pending bytes where 16 fit. Some cases need several edits, because a transaction
  // half-way has to be consistent in everything except the one point under test.
  const Case cases[] = {
      {"", {{"/state/kbc/pending_count", 255}}, "kbc.pending_count is more than the 16"},
      {"", {{"/state/kbc/pending_next", 3}}, "kbc.pending_next is past kbc.pending_count"},
      {"", {{"/state/ec/queue_count", 255}, {"/state/ec/obf", 0}}, "ec.queue_count is more"},
      {"", {{"/state/ec/obf", 2}}, "ec.obf is neither 0 nor 1"},
      {"", {{"/state/ec/out_requested", 1}, {"/state/ec/obf", 0}}, "ec.out_requested is set"},
      {"", {{"/state/ec/pending_operand", 2}}, "ec.pending_operand is set outside flash mode"},
      {"", {{"/state/ec/acpi_state", 9}}, "ec.acpi_state is not 0 to 3"},
      {"", {{"/state/ec/prep", 0x42}}, "ec.prep is neither"},
      {"", {{"/state/superio/key_progress", 9}}, "superio.key_progress is past"},
      {"", {{"/state/powered_off", 7}}, "powered_off is neither 0 nor 1"},
      {"", {{"/config/kbc_pending_count", 200}}, "config.kbc_pending_count is more"},
      {"", {{"/faults/ack", 7}}, "faults.ack is not 0, 1 or 2"},
      {"", {{"/faults/stuck_count", 200}}, "faults.stuck_count is more than the 8"},
      {"", {{"/state/spi/phase", 7}}, "spi.phase is not 0 to 3"},
      {"", {{"/state/spi/aai_opcode", 0x02}}, "spi.aai_opcode is not an auto-increment"},
      // A page program half-way on a part that only programs by auto-increment
      // (no page size), and a 4 KB erase on a part with 64 KB units only.
      {"qve-eflash",
       {{"/state/spi/selected", 1},
        {"/state/spi/phase", 2},
        {"/state/spi/kind", 2},
        {"/state/spi/opcode", 0x02},
        {"/state/spi/input_count", 3},
        {"/state/spi/address_valid", 1},
        {"/state/spi/data_count", 5}},
       "spi.opcode of the transaction in progress is not one this flash chip takes"},
      {"20-erase64k",
       {{"/state/spi/selected", 1},
        {"/state/spi/phase", 1},
        {"/state/spi/opcode", 0x20},
        {"/state/spi/input_needed", 2},
        {"/state/spi/input_count", 1}},
       "spi.opcode of the transaction in progress is not one this flash chip takes"},
      // A read whose address phase would never end.
      {"",
       {{"/state/spi/selected", 1},
        {"/state/spi/phase", 1},
        {"/state/spi/kind", 1},
        {"/state/spi/opcode", 0x03},
        {"/state/spi/input_needed", 200}},
       "do not add up to what spi.opcode takes"},
  };
  std::map<std::string, std::string> saved;  // preset -> machine.json of a fresh machine
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    sim::Options options;
    options.preset = c.preset;
    auto fresh = sim::SimMachine::create(options);
    // One save per preset is enough: the text is kept and parsed anew for each case, so the edits
    // of one case do not reach the next.
    if (!saved.count(c.preset)) {
      fs::remove_all(dir_);
      fresh->save(dir_);
      saved[c.preset] = read("machine.json");
    }
    nlohmann::json doc = nlohmann::json::parse(saved[c.preset]);
    // Indexing with a JSON pointer creates a missing path, so a misspelt one would add a key and
    // leave the intended field unchanged.
    for (const auto& [path, value] : c.edits) doc[nlohmann::json::json_pointer(path)] = value;
    // The flash comes from a machine of the same preset, so its size fits and the edited state is
    // what the loader has to object to.
    const std::vector<uint8_t> flash(fresh->machine().flash(),
                                     fresh->machine().flash() + fresh->machine().flash_size());
    try {
      sim::SimMachine::from_saved(doc.dump(1), flash, dir_);
      // This records a failure without throwing, so the catch below does not swallow it.
      ADD_FAILURE() << "loaded";
    } catch (const sim::Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("holds a state the machine cannot be in: "), std::string::npos) << what;
      EXPECT_NE(what.find(c.problem), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST_F(SavedState, ARefusedStateLeavesTheDirectoryAsItWas) {
  sim::SimMachine::create({})->save(dir_);
  nlohmann::json doc = nlohmann::json::parse(read("machine.json"));
  // The same contradiction as in the first case above, this time in the file on disk, so that
  // load() meets it.
  doc["state"]["kbc"]["pending_count"] = 255;
  { std::ofstream(dir_ / "machine.json") << doc.dump(1); }
  const std::string json_before = read("machine.json");
  const std::string flash_before = read("flash.bin");
  EXPECT_THROW(sim::SimMachine::load(dir_), sim::Error);
  // The contents are compared as well as the names, since a loader that rewrote a file under the
  // same name would pass the listing alone.
  EXPECT_EQ(read("machine.json"), json_before);
  EXPECT_EQ(read("flash.bin"), flash_before);
  EXPECT_EQ(listing(), kJustTheMachine);
}

// --- All or nothing ---------------------------------------------------------

// Two machines that differ in both files.
struct OldAndNew {
  // Both members are initialised before the constructor body runs, so the body can change the new
  // machine while the old one stays at its defaults.
  std::unique_ptr<sim::SimMachine> old_machine = sim::SimMachine::create({});
  std::unique_ptr<sim::SimMachine> new_machine = sim::SimMachine::create({});
  OldAndNew() {
    new_machine->machine().flash()[0x1000] = 0x00;  // the flash
    new_machine->machine().write(0x21, 0x12);       // and the state
  }
};

// The machine in the directory is exactly `expected` (both files), and the
// directory holds nothing else.
void expect_machine(const fs::path& dir, const sim::SimMachine& expected) {
  // Loading comes before the listing because opening a directory finishes a committed save or
  // clears away the remains of an uncommitted one. The names are then those a user finds
  // afterwards.
  auto loaded = sim::SimMachine::load(dir);
  EXPECT_EQ(loaded->describe(), expected.describe());
  const sim::Machine& a = loaded->machine();
  const sim::Machine& b = expected.machine();
  EXPECT_TRUE(std::equal(a.flash(), a.flash() + a.flash_size(), b.flash()));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, kJustTheMachine);
}

// The step at which the hooks below act. They compare it with the step's number, and -1 matches
// none.
int g_fail_at = -1;

// Stands for a step that reports an error: the exception passes through save(), which can still
// clean up on the way out.
void fail_at_step(sim::SaveStep step) {
  if (static_cast<int>(step) == g_fail_at) throw sim::Error("injected failure");
}

// _exit ends the process at once without unwinding, so no cleanup in save() runs and the files
// stay as they were at that moment.
void crash_at_step(sim::SaveStep step) {
  if (static_cast<int>(step) == g_fail_at) _exit(0);
}

// The hook runs before the work of its step. Stopping at the commit step itself therefore still
// leaves the old machine, and the new one counts from the step after it.
constexpr int kCommitStep = static_cast<int>(sim::SaveStep::commit);

TEST_F(SavedState, AFailingStepLeavesTheWholeOldOrTheWholeNewMachine) {
  for (int step = 0; step < sim::kSaveSteps; ++step) {
    SCOPED_TRACE("failing step " + std::to_string(step));
    fs::remove_all(dir_);
    OldAndNew machines;
    machines.old_machine->save(dir_);
    g_fail_at = step;
    sim::set_save_step_hook(fail_at_step);
    // save() throws even when the failure comes after the commit. The error does not mean that the
    // old machine is still the valid one: the checks below expect the new one in that case.
    EXPECT_THROW(machines.new_machine->save(dir_), sim::Error);
    sim::set_save_step_hook(nullptr);
    if (step <= kCommitStep) {
      // Nothing of the failed save is left behind, even before the next opening.
      EXPECT_EQ(listing(), kJustTheMachine);
      expect_machine(dir_, *machines.old_machine);
    } else {
      expect_machine(dir_, *machines.new_machine);
    }
  }
}

TEST_F(SavedState, AKillBetweenStepsLeavesTheWholeOldOrTheWholeNewMachine) {
  // The loop goes one past the last step. That value matches no step, so the save runs to its end
  // and the new machine is expected.
  for (int step = 0; step <= sim::kSaveSteps; ++step) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    fs::remove_all(dir_);
    OldAndNew machines;
    machines.old_machine->save(dir_);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Step and hook are set after the fork and so exist in the child alone. The parent's later
      // loads and saves run without them.
      g_fail_at = step;
      sim::set_save_step_hook(crash_at_step);
      machines.new_machine->save(dir_);
      // Leaving by _exit keeps the child from going on into the rest of the test and into
      // TearDown, which would delete the directory under the parent.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The directory must be recognised as a machine in the state the kill left it, before any load
    // has tidied it up.
    ASSERT_TRUE(sim::SimMachine::is_machine_dir(dir_));
    expect_machine(dir_, step <= kCommitStep ? *machines.old_machine : *machines.new_machine);
  }
}

TEST_F(SavedState, AFileSizeLimitFailsTheSaveAndLeavesTheOldMachine) {
  OldAndNew machines;
  machines.old_machine->save(dir_);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 64 KB is less than the 1048576 bytes of the default flash, so the write fails part of the
    // way. The limit is set in a child because an ordinary process cannot raise its hard limit
    // again.
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      machines.new_machine->save(dir_);
    } catch (const sim::Error& e) {
      // The exit status carries the result to the parent: 3 for the expected write error, 4 for
      // some other error, 0 for a save that went through.
      _exit(std::string(e.what()).find("cannot write") != std::string::npos ? 3 : 4);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Exceeding the file size limit raises SIGXFSZ, which ends a process by default. A normal exit
  // shows that the save turned it into an error.
  ASSERT_TRUE(WIFEXITED(status)) << "the save ended the process";
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(listing(), kJustTheMachine);
  expect_machine(dir_, *machines.old_machine);
}

// A commit marker with files beside it that no save wrote: refused, and the
// machine in place, the marker and the files are all left as they were.
TEST_F(SavedState, APlantedCommitMarkerIsNeverRolledForward) {
  OldAndNew machines;
  // The machines go into subdirectories of the test's directory, which TearDown removes as a
  // whole. The directory does not exist yet, so save() has to create the full path.
  machines.new_machine->save(dir_ / "other");
  std::string other_state;
  {
    std::ifstream in(dir_ / "other" / "machine.json", std::ios::binary);
    other_state.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  sim::Options small;
  small.preset = "c2-page32";
  sim::SimMachine::create(small)->save(dir_ / "small");
  std::string small_state;
  {
    std::ifstream in(dir_ / "small" / "machine.json", std::ios::binary);
    small_state.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  struct Case {
    const char* what;
    const char* flash_new;  // null: none
    std::string state_new;  // empty: none
    const char* problem;
  };
  // The planted files fail at different points: text that does not parse, a flash too short for
  // its state, JSON that is no machine, a state whose chip is smaller than the old flash, and a
  // flash over the size bound. A single planted file is judged together with the old file it would
  // join.
  const Case cases[] = {
      {"junk in both", "junk", "junk", "does not parse"},
      {"a short flash beside a good state", "junk", other_state, "holds 4 bytes"},
      {"a short flash alone", "junk", "", "holds 4 bytes"},
      {"a good flash beside a state that is no machine", nullptr, "{\"format\": 1}", "is not a"},
      {"a state for a smaller chip beside the old flash", nullptr, small_state, "holds 1048576"},
      {"a flash longer than any chip", "long", "", "more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "m");
    machines.old_machine->save(dir_ / "m");
    const fs::path m = dir_ / "m";
    if (c.flash_new != nullptr) {
      std::ofstream out(m / "flash.bin.new", std::ios::binary);
      if (std::string(c.flash_new) == "long") {
        // One byte more than the largest chip, the smallest size that no preset could explain.
        out << std::string(sim::largest_flash_size() + 1, '\0');
      } else {
        out << c.flash_new;
      }
    }
    if (!c.state_new.empty())
      std::ofstream(m / "machine.json.new", std::ios::binary) << c.state_new;
    // An empty file is enough: the presence of the marker tells the loader that a save was
    // committed.
    std::ofstream(m / "save.commit").close();
    std::set<std::string> before;
    for (const auto& entry : fs::directory_iterator(m)) {
      before.insert(entry.path().filename().string());
    }
    try {
      sim::SimMachine::load(m);
      ADD_FAILURE() << "loaded";
    } catch (const sim::Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("cannot be finished"), std::string::npos) << what;
      EXPECT_NE(what.find(c.problem), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    // Saving meets the same marker and must refuse as well, otherwise it would replace the files
    // that load() had just declined to touch.
    EXPECT_THROW(machines.new_machine->save(m), sim::Error);  // nor saved over
    std::set<std::string> after;
    for (const auto& entry : fs::directory_iterator(m)) {
      after.insert(entry.path().filename().string());
    }
    EXPECT_EQ(after, before);
    // Once the marker goes, the old machine is there as it was.
    fs::remove(m / "save.commit");
    expect_machine(m, *machines.old_machine);
  }
}

TEST_F(SavedState, LeftoversOfAnOlderSaveAreRemovedAtTheNextOpening) {
  OldAndNew machines;
  machines.old_machine->save(dir_);
  { std::ofstream(dir_ / "flash.bin.tmp") << "half"; }
  { std::ofstream(dir_ / "machine.json.new") << "{"; }
  // Neither leftover has a commit marker, so both must be gone after loading. The listing inside
  // this helper checks that.
  expect_machine(dir_, *machines.old_machine);
}

// A link planted under the name of a save's file while the save runs (the
// directory lock binds only programs that take it): the save replaces the
// link and writes nothing through it.
fs::path g_plant_in;
fs::path g_victim;
// Runs as the save's hook, just before the step that creates the file, so the link is in place
// when the save gets there. Steps that create none of these three files give a null name and plant
// nothing.
void plant_link(sim::SaveStep step) {
  const char* name = step == sim::SaveStep::write_flash   ? "flash.bin.new"
                     : step == sim::SaveStep::write_state ? "machine.json.new"
                     : step == sim::SaveStep::commit      ? "save.commit"
                                                          : nullptr;
  if (name != nullptr) fs::create_symlink(g_victim, g_plant_in / name);
}

TEST_F(SavedState, ASaveNeverWritesThroughALinkPlantedUnderItsFilesNames) {
  OldAndNew machines;
  machines.old_machine->save(dir_);
  g_plant_in = dir_;
  // The victim lies beside the directory, not in it, so it does not show in the listing. TearDown
  // does not reach it either, which is why the test removes it itself.
  g_victim = dir_.string() + ".victim";
  { std::ofstream(g_victim) << "keep me"; }
  sim::set_save_step_hook(plant_link);
  // The save has to succeed despite the links. The checks after it want the victim's text
  // unchanged and the new machine complete.
  machines.new_machine->save(dir_);
  sim::set_save_step_hook(nullptr);
  std::ifstream in(g_victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "keep me");
  EXPECT_EQ(listing(), kJustTheMachine);
  expect_machine(dir_, *machines.new_machine);
  fs::remove(g_victim);
}

// --- One user at a time -----------------------------------------------------

TEST_F(SavedState, OneUserHoldsTheMachineAndASecondIsToldWho) {
  sim::SimMachine::create({})->save(dir_);
  const std::string holder = sim::program_name() + " (pid " + std::to_string(getpid()) + ")";
  {
    sim::MachineLock first(dir_, sim::program_name());
    try {
      // The second attempt comes from the same process, so the lock also has to keep out a user
      // with the same process id. It throws at once and does not wait.
      sim::MachineLock second(dir_, "second");
      ADD_FAILURE() << "a second user took the held machine";
    } catch (const sim::Error& e) {
      // The whole message is compared, since it names the holder and its process id to whoever is
      // turned away.
      EXPECT_EQ(std::string(e.what()), "the machine is in use by " + holder +
                                           "; one user at a time: try again once it has ended");
    }
  }
  // Let go: the next user takes it, and nothing of the hold is left.
  EXPECT_EQ(listing(), kJustTheMachine);
  { sim::MachineLock again(dir_, "again"); }
  EXPECT_EQ(listing(), kJustTheMachine);
}

TEST_F(SavedState, AHolderThatDiedHoldsNothing) {
  sim::SimMachine::create({})->save(dir_);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sim::MachineLock held(dir_, "doomed");
    // SIGKILL cannot be caught, so the lock's destructor does not run and the lock file stays
    // behind.
    kill(getpid(), SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(dir_ / sim::kLockFile));  // the dead one's file stays
  // The file is still there, yet the lock can be taken: a leftover file by itself does not mean
  // that the machine is held.
  sim::MachineLock next(dir_, "next");
  std::ifstream in(dir_ / sim::kLockFile);
  std::string line;
  std::getline(in, line);
  // The new holder's line has replaced that of the dead one, so a later user is told the right
  // name and process id.
  EXPECT_EQ(line, "next (pid " + std::to_string(getpid()) + ")");
}

}  // namespace
