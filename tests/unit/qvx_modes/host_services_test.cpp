// The host program's file and memory calls, and the QVX_FAIL setting that
// makes them fail for the end-to-end tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/host/qvx/host_services.h"

namespace tests {
namespace {

// Checks the parser that turns a comma-separated text into fail points, then runs HostFiles on
// real files and HostMemory on real allocations. Each file test works inside the fixture's
// directory, which exists only while that test runs. Starting states are planted with std::fopen
// or system calls and mostly checked with std::filesystem, so the results don't rest on HostFiles
// alone. Fail points are handed over when a HostFiles is built, so a test wanting different
// failures builds another one.
struct FailCase {
  const char* text;
  bool ok;
  std::string open;
  bool malloc, read, write, tell;
};

TEST(HostServices, FailSettingIsParsedOrRefused) {
  const FailCase cases[] = {
      {nullptr, true, "", false, false, false, false},
      {"", true, "", false, false, false, false},
      {"malloc", true, "", true, false, false, false},
      {"open:QVEFW.bin,write", true, "QVEFW.bin", false, false, true, false},
      {"read,tell", true, "", false, true, false, true},
      {"open:", false, "", false, false, false, false},
      {"writ", false, "", false, false, false, false},
      {"malloc,,read", false, "", false, false, false, false},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
    // Built anew for each row, so a flag set by "malloc" can't make a later row pass.
    platform::host::FailPoints points;
    std::string error;
    EXPECT_EQ(platform::host::fail_points_from_text(c.text, points, error), c.ok);
    // A refused text is judged by its message alone. What the parser left in points is not
    // compared, so the last columns of those rows carry no expectation.
    if (!c.ok) {
      EXPECT_NE(error.find("QVX_FAIL"), std::string::npos);
      continue;
    }
    EXPECT_EQ(points.open, c.open);
    EXPECT_EQ(points.malloc, c.malloc);
    EXPECT_EQ(points.read, c.read);
    EXPECT_EQ(points.write, c.write);
    EXPECT_EQ(points.tell, c.tell);
  }
}

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ =
        std::filesystem::temp_directory_path() / ("qvx_modes-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "f.bin").string();
  }
  // Also clears what a failed test left behind. Links are deleted as links, without following
  // them.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(HostFilesTest, WriteSeekTellRead) {
  platform::host::HostFiles files({});
  // These 33 bytes make truncation visible: the three bytes written next would otherwise leave the
  // file at 33, and the seek to the end below would not tell 3.
  std::FILE* stale = std::fopen(path_.c_str(), "wb");
  std::fputs("old contents, longer than the new", stale);
  std::fclose(stale);

  qvx::QvxFile* f = files.fopen(path_.c_str(), "wb+");  // truncates
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(files.fwrite("abc", 1, 3, f), 3u);
  EXPECT_EQ(files.fclose(f), 0);

  f = files.fopen(path_.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(files.fseek(f, 0, qvx::QVX_SEEK_END), 0);
  EXPECT_EQ(files.ftell(f), 3);
  // Offset 1 of "abc" leaves exactly two bytes, "bc", so a wrong origin or offset shows in the
  // text read.
  EXPECT_EQ(files.fseek(f, 1, qvx::QVX_SEEK_SET), 0);
  char two[2] = {};
  EXPECT_EQ(files.fread(two, 1, 2, f), 2u);
  EXPECT_EQ(std::string(two, 2), "bc");
  EXPECT_EQ(files.fclose(f), 0);

  EXPECT_EQ(files.fopen(path_.c_str(), "r+"), nullptr);  // only the modes qvx uses
  EXPECT_EQ(files.fopen((dir_ / "missing").string().c_str(), "rb"), nullptr);
}

TEST_F(HostFilesTest, OnlyRegularFilesOpenAndAFifoNeverBlocks) {
  platform::host::HostFiles files({});
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would hang
  for (const std::string& path : {dir_.string(), fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    // Plain fopen would open /dev/null in both modes, so a null result here shows that the kind of
    // file is checked.
    EXPECT_EQ(files.fopen(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(files.fopen(path.c_str(), "wb+"), nullptr);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_));
}

// "wb+x", the save's temporary file: only a file this call makes. Whatever
// was planted under the name (a link to a victim, one that leads nowhere, a
// hard link, a leftover) refuses the open, and nothing it names is touched
// or created.
TEST_F(HostFilesTest, ANewFileOnlyNeverThroughALink) {
  const std::string name = (dir_ / "QVEFW.tmp").string();
  const std::string victim = (dir_ / "victim.txt").string();
  const std::string nowhere = (dir_ / "nowhere.txt").string();
  // ASSERT_NE needs a function returning void, and on failure it leaves only this lambda.
  auto write_file = [](const std::string& path, const char* text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  };
  enum class Plant { link, dangling_link, hard_link, leftover };
  for (const Plant plant : {Plant::link, Plant::dangling_link, Plant::hard_link, Plant::leftover}) {
    SCOPED_TRACE(static_cast<int>(plant));
    write_file(victim, "victim");
    switch (plant) {
      case Plant::link:
        ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
        break;
      case Plant::dangling_link:
        ASSERT_EQ(symlink(nowhere.c_str(), name.c_str()), 0);
        break;
      case Plant::hard_link:
        ASSERT_EQ(link(victim.c_str(), name.c_str()), 0);
        break;
      case Plant::leftover:
        write_file(name, "an earlier save");
        break;
    }
    platform::host::HostFiles files({});
    // Must hold for the dangling link too, where a check that follows links would report nothing
    // there.
    EXPECT_TRUE(files.exists(name.c_str()));
    EXPECT_EQ(files.fopen(name.c_str(), "wb+x"), nullptr);
    // "victim" is 6 bytes. Truncation through the symbolic or hard link would make it 0.
    EXPECT_EQ(std::filesystem::file_size(victim), 6u);
    // symlink_status looks at the name itself, so even a link created there would count.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
    if (plant == Plant::leftover) {
      EXPECT_EQ(std::filesystem::file_size(name), 15u);
    }
    // Removes the link, not its target. The name must be free again, or the next round's symlink
    // or link call fails.
    std::filesystem::remove(name);
    std::filesystem::remove(victim);
  }
  // Once the name is free the file is made and written.
  platform::host::HostFiles files({});
  EXPECT_FALSE(files.exists(name.c_str()));
  qvx::QvxFile* made = files.fopen(name.c_str(), "wb+x");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(files.fwrite("abc", 1, 3, made), 3u);
  EXPECT_EQ(files.fclose(made), 0);
  EXPECT_EQ(std::filesystem::file_size(name), 3u);
  EXPECT_FALSE(std::filesystem::is_symlink(name));
}

TEST_F(HostFilesTest, RenameReplacesAndRemoveDeletes) {
  platform::host::HostFiles files({});
  const std::string to = (dir_ / "to.bin").string();
  for (const std::string& path : {path_, to}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Both texts are three bytes long, so the size can't tell which file survived; the read below
    // does.
    std::fputs(path == to ? "old" : "new", f);
    std::fclose(f);
  }
  EXPECT_EQ(files.rename(path_.c_str(), to.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(std::filesystem::file_size(to), 3u);
  qvx::QvxFile* f = files.fopen(to.c_str(), "rb");
  char text[3] = {};
  EXPECT_EQ(files.fread(text, 1, 3, f), 3u);
  EXPECT_EQ(std::string(text, 3), "new");
  files.fclose(f);
  EXPECT_EQ(files.remove(to.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(to));
  // The source moved away in the first rename, so this one has nothing to move and must report
  // failure.
  EXPECT_NE(files.rename(path_.c_str(), to.c_str()), 0);
}

TEST_F(HostFilesTest, FailPointsFailTheirCalls) {
  platform::host::FailPoints fail;
  fail.open = path_;
  platform::host::HostFiles refusing(fail);
  EXPECT_EQ(refusing.fopen(path_.c_str(), "wb+"), nullptr);
  // "wb+" normally creates the file, so its absence shows the refusal came before anything was
  // made.
  EXPECT_FALSE(std::filesystem::exists(path_));

  platform::host::FailPoints broken;
  broken.write = broken.read = broken.tell = true;
  // No open name is set this time, so the same path opens and the later calls can fail on a live
  // file.
  platform::host::HostFiles files(broken);
  qvx::QvxFile* f = files.fopen(path_.c_str(), "wb+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(files.fwrite("abc", 1, 3, f), 0u);
  EXPECT_EQ(files.ftell(f), -1);
  files.fclose(f);

  platform::host::HostMemory memory(true);
  EXPECT_EQ(memory.malloc(16), nullptr);
  platform::host::HostMemory working(false);
  // Standard malloc may return null for size 0. Here a block is required, so null keeps meaning
  // failure.
  void* block = working.malloc(0);
  EXPECT_NE(block, nullptr);
  working.free(block);
}

}  // namespace
}  // namespace tests
