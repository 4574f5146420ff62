// The host build's stand-ins for the Windows services: the single-instance
// lock and the "pause" prompt (a key or a signal answers it).
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/host/trellictool/host_tool_services.h"
#include "scratch_dir.h"
#include "tests/support/expected_texts.h"

namespace {

using platform::host::HostToolServices;
using tests::ScratchDir;
using tests::texts::printed;

// Points XDG_RUNTIME_DIR at a given directory for the object's lifetime. It remembers whether the
// variable was set at all, so that one that was unset is removed again and not left empty.
class RuntimeDir {
 public:
  explicit RuntimeDir(const std::string& dir) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    // Copied because setenv may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDir() {
    if (had_) {
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(HostInstanceLock, SecondHolderIsRefusedUntilTheFirstCloses) {
  ScratchDir dir;
  RuntimeDir runtime(dir.path().string());
  EXPECT_EQ(platform::host::instance_lock_path().rfind(dir.path().string() + "/", 0), 0u);
  platform::host::ProgramPlatform platform("TrellicTool");
  HostToolServices first(platform), second(platform);
  ASSERT_TRUE(first.create_instance_mutex());
  EXPECT_FALSE(second.create_instance_mutex());
  first.close_instance_mutex();
  EXPECT_TRUE(second.create_instance_mutex());
}

TEST(HostInstanceLock, UnusableLockPlaceRefusesToStart) {
  ScratchDir dir;
  RuntimeDir runtime((dir.path() / "absent").string());
  platform::host::ProgramPlatform platform("TrellicTool");
  HostToolServices services(platform);
  EXPECT_FALSE(services.create_instance_mutex());
  EXPECT_EQ(services.instance_mutex_problem(),
            printed("trellictool.lines.lock_failed", platform::host::instance_lock_path().c_str(),
                    "No such file or directory"));
}

// Anything but a lock file of this user's under the lock's name is told in
// one line and left as it is: it never stands for a live holder, and is
// never followed, waited on or removed.
TEST(HostInstanceLock, WhatWasPlantedUnderItsNameIsToldAndLeft) {
  ScratchDir dir;
  RuntimeDir runtime(dir.path().string());
  const std::string path = platform::host::instance_lock_path();
  const std::string target = dir.file("target");
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* reason;
  };
  const Case cases[] = {
      {"a link to a file", [&] { symlink(dir.write("target", "").c_str(), path.c_str()); },
       "it is a symbolic link"},
      {"a dangling link", [&] { symlink(dir.file("nowhere").c_str(), path.c_str()); },
       "it is a symbolic link"},
      {"a FIFO", [&] { mkfifo(path.c_str(), 0600); }, "it is not a regular file"},
      {"a folder", [&] { mkdir(path.c_str(), 0700); }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    c.plant();
    platform::host::ProgramPlatform platform("TrellicTool");
    HostToolServices services(platform);
    EXPECT_FALSE(services.create_instance_mutex());
    EXPECT_EQ(services.instance_mutex_problem(),
              printed("trellictool.lines.lock_failed", path.c_str(), c.reason));
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path, ec)));
  }
  std::filesystem::remove_all(path);
  // A live holder is no problem to tell.
  platform::host::ProgramPlatform platform("TrellicTool");
  HostToolServices first(platform), second(platform);
  ASSERT_TRUE(first.create_instance_mutex());
  EXPECT_FALSE(second.create_instance_mutex());
  EXPECT_EQ(second.instance_mutex_problem(), "");
}

// Without XDG_RUNTIME_DIR (under sudo) the lock is in a folder of this
// user's own under /tmp, which no one else may write to.
TEST(HostInstanceLock, TheFallbackFolderIsOneOthersCannotWrite) {
  const char* old = getenv("XDG_RUNTIME_DIR");
  const std::string saved = old != nullptr ? old : "";
  unsetenv("XDG_RUNTIME_DIR");
  const std::string dir = "/tmp/TrellicTool-" + std::to_string(getuid());
  const std::string path = platform::host::instance_lock_path();
  EXPECT_EQ(path, dir + "/TrellicTool-MyUniqueMutex-" + std::to_string(getuid()) + ".lock");
  {
    platform::host::ProgramPlatform platform("TrellicTool");
    HostToolServices services(platform);
    ASSERT_TRUE(services.create_instance_mutex()) << services.instance_mutex_problem();
    struct stat info;
    ASSERT_EQ(lstat(dir.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
  }
  // A folder others may write to is refused, not used.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  {
    platform::host::ProgramPlatform platform("TrellicTool");
    HostToolServices services(platform);
    EXPECT_FALSE(services.create_instance_mutex());
    EXPECT_EQ(
        services.instance_mutex_problem(),
        printed(
            "trellictool.lines.lock_failed", path.c_str(),
            ("its folder " + dir + " is not this user's own (others may write to it)").c_str()));
  }
  chmod(dir.c_str(), 0700);
  if (old != nullptr) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Runs the prompt on temporary files and returns what it printed; left receives the input it did
// not consume, up to 64 bytes.
std::string prompt_with_input(const std::string& input, std::string& left) {
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  fwrite(input.data(), 1, input.size(), in);
  rewind(in);
  platform::host::pause_prompt(in, out);
  // What the prompt left unread in the input.
  char rest[64] = {};
  // Reads the descriptor directly, past the stream's buffer. Had the prompt let stdio read ahead,
  // "xyz" would be used up whole and nothing would be left here instead of "yz".
  const size_t got = ::read(fileno(in), rest, sizeof rest);
  left.assign(rest, got);
  // Also flushes the written text, which a stream needs before it switches from writing to
  // reading.
  rewind(out);
  char text[128] = {};
  const size_t length = fread(text, 1, sizeof text, out);
  fclose(in);
  fclose(out);
  return std::string(text, length);
}

TEST(HostPausePrompt, ReadsExactlyOneByteAndEndOfInputContinues) {
  std::string left;
  EXPECT_EQ(prompt_with_input("xyz", left), "Press any key to continue . . . \n");
  EXPECT_EQ(left, "yz");
  EXPECT_EQ(prompt_with_input("", left), "Press any key to continue . . . \n");
  EXPECT_EQ(left, "");
}

// At the prompt the run has ended: SIGINT or SIGTERM answers it as a key
// does, and the program goes on to end as its run did (here: exit 3).
class HostPauseSignal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(HostPauseSignal, AnswersThePromptAsAKey) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        int keys[2];
        if (pipe(keys) != 0) _exit(10);  // the writer stays open: no key, no end of input
        FILE* in = fdopen(keys[0], "r");
        FILE* out = tmpfile();
        std::thread sender([&] {
          sigset_t set;
          sigemptyset(&set);
          sigaddset(&set, SIGINT);
          sigaddset(&set, SIGTERM);
          pthread_sigmask(SIG_BLOCK, &set, nullptr);  // only the guard takes it
          struct stat st {};
          while (fstat(fileno(out), &st) == 0 && st.st_size == 0) usleep(1000);
          kill(getpid(), signal);
        });
        platform::host::pause_prompt(in, out);
        sender.join();
        rewind(out);
        char text[128] = {};
        const size_t length = fread(text, 1, sizeof text, out);
        _exit(std::string(text, length) == "Press any key to continue . . . \n" ? 3 : 11);
      },
      ::testing::ExitedWithCode(3), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, HostPauseSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return std::string(info.param == SIGINT ? "sigint" : "sigterm");
                         });

}  // namespace
