// The host build's stand-ins for the Windows services: the single-instance
// lock and the "pause" prompt (a key or a signal answers it).
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/host/trellictool/host_tool_services.h"
#include "scratch_dir.h"

namespace {

using platform::host::HostToolServices;
using tests::ScratchDir;

class RuntimeDir {
 public:
  explicit RuntimeDir(const std::string& dir) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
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
}

std::string prompt_with_input(const std::string& input, std::string& left) {
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  fwrite(input.data(), 1, input.size(), in);
  rewind(in);
  platform::host::pause_prompt(in, out);
  // What the prompt left unread in the input.
  char rest[64] = {};
  const size_t got = ::read(fileno(in), rest, sizeof rest);
  left.assign(rest, got);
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
