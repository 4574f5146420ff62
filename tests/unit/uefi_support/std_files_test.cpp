// The StdLib-style file calls against a fake EFI_SHELL_PROTOCOL table that
// keeps files in memory, gives reads and writes in small pieces and fails
// on demand.
#include "platform/uefi/support/std_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::uefi::ShellFileHandle;
using platform::uefi::Status;
using platform::uefi::Uintn;

// Runs the library's file calls against a shell table whose functions work on maps in memory. The
// library gets the table from locate_fake, and the table's functions reach their state through
// g_fake, so both must be in place before a test opens a file. A handle is the address of an
// OpenFile record owned by the fake's open map, and closing or deleting removes that record. Tests
// preset contents and failure flags in the fixture's FakeShell, call the library, then inspect the
// stored files directly. TearDown checks that handles and file information records were given
// back.
constexpr Status OK = 0;
// A UEFI error status has its top bit set, which is why these are 64-bit constants.
constexpr Status NOT_FOUND = 0x800000000000000EULL;
constexpr Status DEVICE_ERROR = 0x8000000000000007ULL;
constexpr Status ACCESS_DENIED = 0x800000000000000FULL;

// One open handle. Contents are looked up by name on each call, so two handles on one file share
// its bytes but keep separate positions.
struct OpenFile {
  std::u16string name;
  uint64_t mode;
  uint64_t position = 0;
};

// State of the fake shell; the table's functions are plain ms_abi functions,
// so they reach it through this one pointer.
struct FakeShell {
  std::map<std::u16string, std::vector<uint8_t>> files;
  std::map<ShellFileHandle, std::unique_ptr<OpenFile>> open;
  // Forces the library to loop: moving 250 bytes takes at least three calls, such as 100, 100 and
  // 50.
  size_t piece = 100;  // most bytes one ReadFile/WriteFile moves
  bool fail_delete = false;
  bool fail_close = false;
  bool write_stalls = false;  // WriteFile succeeds but moves nothing
  Status fail_write = OK;
  // A name listed here must be in files as well, or fake_open does not find it.
  std::set<std::u16string> directories;  // names that open as directories
  bool fail_set_info = false;
  int infos_live = 0;  // GetFileInfo records not yet given back
  // Failed attempts count too, so 0 proves that the shell was not asked at all.
  int opens = 0;
  platform::uefi::ShellProtocol table{};
};
FakeShell* g_fake = nullptr;

// Gives null for a handle that is unknown or already closed. The table functions use the result
// unchecked, so they need a handle that is still open.
OpenFile* find(ShellFileHandle handle) {
  auto it = g_fake->open.find(handle);
  return it == g_fake->open.end() ? nullptr : it->second.get();
}

// An existing file opens with its contents kept, even with FILE_MODE_CREATE, so a caller that
// wants an empty file has to delete the old one first. A missing file is made only when that flag
// is set.
UEFI_API Status fake_open(const char16_t* name, ShellFileHandle* handle, uint64_t mode) {
  ++g_fake->opens;
  std::u16string key(name);
  if (g_fake->files.count(key) == 0) {
    if ((mode & platform::uefi::FILE_MODE_CREATE) == 0) return NOT_FOUND;
    g_fake->files[key] = {};
  }
  // Moving the unique_ptr into the map does not move the record, so the address given out as the
  // handle stays valid until its entry is erased.
  auto file = std::make_unique<OpenFile>(OpenFile{key, mode});
  *handle = file.get();
  g_fake->open[*handle] = std::move(file);
  return OK;
}

// The record goes before the status is chosen: the handle is closed even when DEVICE_ERROR comes
// back.
UEFI_API Status fake_close(ShellFileHandle handle) {
  g_fake->open.erase(handle);
  return g_fake->fail_close ? DEVICE_ERROR : OK;
}

// Success ends the handle together with the file, so the caller must not close it afterwards;
// after a failure it still has to.
UEFI_API Status fake_delete(ShellFileHandle handle) {
  if (g_fake->fail_delete) return ACCESS_DENIED;  // the handle stays open
  // The file goes first, because its name is read from the record that the next line destroys.
  g_fake->files.erase(find(handle)->name);
  g_fake->open.erase(handle);
  return OK;
}

UEFI_API Status fake_read(ShellFileHandle handle, Uintn* size, void* buffer) {
  OpenFile* f = find(handle);
  auto& data = g_fake->files[f->name];
  // Without the comparison, a position past the end would wrap the unsigned difference to a huge
  // count. Nothing left gives OK with size 0, which is how the end of the file shows.
  size_t left = f->position < data.size() ? data.size() - f->position : 0;
  size_t n = std::min<size_t>({*size, left, g_fake->piece});
  std::copy_n(data.begin() + f->position, n, static_cast<uint8_t*>(buffer));
  f->position += n;
  *size = n;
  return OK;
}

UEFI_API Status fake_write(ShellFileHandle handle, Uintn* size, void* buffer) {
  if (g_fake->fail_write != OK) return g_fake->fail_write;
  OpenFile* f = find(handle);
  if ((f->mode & platform::uefi::FILE_MODE_WRITE) == 0) return ACCESS_DENIED;
  size_t n = g_fake->write_stalls ? 0 : std::min<size_t>(*size, g_fake->piece);
  auto& data = g_fake->files[f->name];
  // Grows the file only when the write passes its end. A gap left by a seek is filled with zeros,
  // and a write in the middle keeps the bytes after it.
  if (data.size() < f->position + n) data.resize(f->position + n);
  std::copy_n(static_cast<uint8_t*>(buffer), n, data.begin() + f->position);
  f->position += n;
  *size = n;
  return OK;
}

UEFI_API Status fake_get_position(ShellFileHandle handle, uint64_t* position) {
  *position = find(handle)->position;
  return OK;
}

UEFI_API Status fake_set_position(ShellFileHandle handle, uint64_t position) {
  find(handle)->position = position;
  return OK;
}

UEFI_API Status fake_size(ShellFileHandle handle, uint64_t* size) {
  *size = g_fake->files[find(handle)->name].size();
  return OK;
}

// Returns the head with the zero-terminated name directly behind it in one block. The caller owns
// the block and hands it back through fake_free_pool.
UEFI_API void* fake_get_info(ShellFileHandle handle) {
  OpenFile* f = find(handle);
  // Two bytes for each UTF-16 unit, terminator included: the name "dir" adds (3 + 1) * 2 = 8.
  const size_t bytes = sizeof(platform::uefi::FileInfoHead) + (f->name.size() + 1) * 2;
  auto* head = static_cast<platform::uefi::FileInfoHead*>(calloc(1, bytes));
  head->size = bytes;
  head->file_size = g_fake->files[f->name].size();
  head->attribute =
      g_fake->directories.count(f->name) ? platform::uefi::FILE_ATTRIBUTE_DIRECTORY : 0;
  std::memcpy(head + 1, f->name.c_str(), (f->name.size() + 1) * 2);
  ++g_fake->infos_live;
  return head;
}

// Counterpart of fake_get_info. The live count lets TearDown notice a record that was not handed
// back.
void fake_free_pool(void* block) {
  --g_fake->infos_live;
  free(block);
}

// A rename, as the firmware's SetInfo does it: the name in the record
// (relative to the directory) must be free, and the size must match.
UEFI_API Status fake_set_info(ShellFileHandle handle, const void* record) {
  if (g_fake->fail_set_info) return ACCESS_DENIED;
  OpenFile* f = find(handle);
  if ((f->mode & platform::uefi::FILE_MODE_WRITE) == 0) return ACCESS_DENIED;
  const auto* head = static_cast<const platform::uefi::FileInfoHead*>(record);
  const auto* name = reinterpret_cast<const char16_t*>(head + 1);
  const std::u16string to(name);
  // The size must fit the new name, not the name the record was first read with: "b.bin" needs (5
  // + 1) * 2 = 12 bytes after the head.
  if (head->size != sizeof(platform::uefi::FileInfoHead) + (to.size() + 1) * 2) return DEVICE_ERROR;
  if (head->file_size != g_fake->files[f->name].size()) return DEVICE_ERROR;
  // Must come before the next check, which would take the file itself for another one occupying
  // the name.
  if (to == f->name) return OK;
  if (g_fake->files.count(to) != 0) return ACCESS_DENIED;
  g_fake->files[to] = g_fake->files[f->name];
  g_fake->files.erase(f->name);
  // The open handle follows the file. With the old name, a later read would create an empty entry
  // through operator[].
  f->name = to;
  return OK;
}

// Null plays the part of a machine without a shell.
platform::uefi::ShellProtocol* locate_fake() {
  return g_fake == nullptr ? nullptr : &g_fake->table;
}

// Makes a repeatable pattern. i * 13 alone repeats every 256 bytes, so data shifted by 256 would
// compare equal; i / 256 prevents that. With seed 3, byte 0 is 3 and byte 256 is 4.
std::vector<uint8_t> bytes(size_t count, uint8_t seed) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(seed + i * 13 + i / 256);
  return out;
}

class StdFiles : public testing::Test {
 protected:
  void SetUp() override {
    fake_.table.OpenFileByName = fake_open;
    fake_.table.CloseFile = fake_close;
    fake_.table.DeleteFile = fake_delete;
    fake_.table.ReadFile = fake_read;
    fake_.table.WriteFile = fake_write;
    fake_.table.GetFilePosition = fake_get_position;
    fake_.table.SetFilePosition = fake_set_position;
    fake_.table.GetFileSize = fake_size;
    fake_.table.GetFileInfo = fake_get_info;
    fake_.table.SetFileInfo = fake_set_info;
    g_fake = &fake_;
    // Setting the locator also drops a shell found earlier, so a test does not use the table of a
    // previous fixture.
    platform::uefi::set_shell_locator(&locate_fake, &fake_free_pool);
  }
  void TearDown() override {
    // Every test closes what it opened: no handle may be left behind.
    EXPECT_TRUE(fake_.open.empty()) << fake_.open.size() << " shell handle(s) left open";
    EXPECT_EQ(fake_.infos_live, 0) << "file information left in the pool";
    // fake_ is destroyed after this, so neither g_fake nor the library may keep a pointer to it.
    g_fake = nullptr;
    platform::uefi::set_shell_locator(nullptr, nullptr);
  }
  FakeShell fake_;
};

TEST_F(StdFiles, ModesOutsideReadAndWriteAreRefusedBeforeTheShellIsAsked) {
  fake_.files[u"f.bin"] = {1, 2, 3};
  // "r+x" and "wt" begin like valid modes, so the whole string has to be compared, not just its
  // start.
  for (const char* mode : {"a", "ab", "x", "", "rw", "r+x", "wt"}) {
    EXPECT_EQ(platform::uefi::fopen("f.bin", mode), nullptr) << mode;
  }
  EXPECT_EQ(platform::uefi::fopen("f.bin", nullptr), nullptr);
  EXPECT_EQ(platform::uefi::fopen(nullptr, "rb"), nullptr);
  EXPECT_EQ(fake_.opens, 0);
  for (const char* mode : {"r", "rb", "r+", "rb+", "r+b"}) {
    platform::uefi::File* f = platform::uefi::fopen("f.bin", mode);
    EXPECT_NE(f, nullptr) << mode;
    EXPECT_EQ(platform::uefi::fclose(f), 0);
  }
}

TEST_F(StdFiles, ReadsAWholeFileThatTheShellHandsOutInPieces) {
  auto content = bytes(70000, 3);
  fake_.files[u"ec.bin"] = content;
  platform::uefi::File* f = platform::uefi::fopen("ec.bin", "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(platform::uefi::fseek(f, 0, platform::uefi::UEFI_SEEK_END), 0);
  EXPECT_EQ(platform::uefi::ftell(f), 70000);
  ASSERT_EQ(platform::uefi::fseek(f, 0, platform::uefi::UEFI_SEEK_SET), 0);
  std::vector<uint8_t> read(70000);
  // With 100 bytes a call, this takes at least 700 calls of fake_read.
  EXPECT_EQ(platform::uefi::fread(read.data(), 1, read.size(), f), 70000u);
  EXPECT_EQ(read, content);
  // Reading exactly up to the end does not set the end-of-file mark; the next read, which finds
  // nothing, does.
  EXPECT_EQ(platform::uefi::feof(f), 0);
  uint8_t extra;
  EXPECT_EQ(platform::uefi::fread(&extra, 1, 1, f), 0u);
  EXPECT_EQ(platform::uefi::feof(f), 1);
  EXPECT_EQ(platform::uefi::ferror(f), 0);
  EXPECT_EQ(platform::uefi::fclose(f), 0);
}

TEST_F(StdFiles, ReadCountsWholeElementsOnly) {
  fake_.files[u"ten"] = bytes(10, 0);
  platform::uefi::File* f = platform::uefi::fopen("ten", "r");
  ASSERT_NE(f, nullptr);
  uint32_t words[3];
  // Ten bytes hold two 4-byte elements. The 2 bytes left over are not counted, but running out
  // while filling the third element sets the end-of-file mark.
  EXPECT_EQ(platform::uefi::fread(words, 4, 3, f), 2u);
  EXPECT_EQ(platform::uefi::feof(f), 1);
  platform::uefi::fclose(f);
}

TEST_F(StdFiles, WritePlusEmptiesAnExistingFile) {
  fake_.files[u"QVEFW.bin"] = bytes(5000, 9);
  platform::uefi::File* f = platform::uefi::fopen("QVEFW.bin", "wb+");
  ASSERT_NE(f, nullptr);
  auto fresh = bytes(250, 1);
  EXPECT_EQ(platform::uefi::fwrite(fresh.data(), 1, fresh.size(), f), 250u);
  // "+" also reads back what was written.
  ASSERT_EQ(platform::uefi::fseek(f, -50, platform::uefi::UEFI_SEEK_CUR), 0);
  uint8_t tail[50];
  EXPECT_EQ(platform::uefi::fread(tail, 1, 50, f), 50u);
  EXPECT_TRUE(std::equal(tail, tail + 50, fresh.begin() + 200));
  EXPECT_EQ(platform::uefi::fclose(f), 0);
  // Equality also shows that nothing of the 5000 old bytes is left behind the 250 new ones.
  EXPECT_EQ(fake_.files[u"QVEFW.bin"], fresh);
}

// "x": only a new file. One already there (an earlier save kept under the
// temporary name) is neither emptied nor deleted.
TEST_F(StdFiles, ExclusiveWriteMakesOnlyANewFile) {
  fake_.files[u"QVEFW.tmp"] = bytes(40, 7);
  for (const char* mode : {"wx", "wb+x"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(platform::uefi::fopen("QVEFW.tmp", mode), nullptr);
    EXPECT_EQ(fake_.files[u"QVEFW.tmp"], bytes(40, 7));
  }
  platform::uefi::File* f = platform::uefi::fopen("fresh.tmp", "wb+x");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(platform::uefi::fwrite("xyz", 1, 3, f), 3u);
  EXPECT_EQ(platform::uefi::fclose(f), 0);
  EXPECT_EQ(fake_.files[u"fresh.tmp"].size(), 3u);
  EXPECT_EQ(platform::uefi::fopen("fresh.tmp", "rx"), nullptr);  // "x" belongs to "w" only
}

TEST_F(StdFiles, ADirectoryNeverOpensAndIsNeverDeletedToMakeRoom) {
  fake_.files[u"dir"] = {};
  fake_.directories.insert(u"dir");
  for (const char* mode : {"rb", "r+", "wb", "wb+", "wb+x"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(platform::uefi::fopen("dir", mode), nullptr);
    EXPECT_EQ(fake_.files.count(u"dir"), 1u);
  }
  EXPECT_EQ(platform::uefi::remove("dir"), -1);
  EXPECT_EQ(platform::uefi::rename("dir", "other"), -1);
  EXPECT_EQ(fake_.files.count(u"dir"), 1u);
}

TEST_F(StdFiles, RenameReplacesTheTargetThroughSetInfoWithTheNewName) {
  fake_.files[u"QVEFW.tmp"] = bytes(300, 1);
  fake_.files[u"QVEFW.bin"] = bytes(20, 2);
  EXPECT_EQ(platform::uefi::rename("QVEFW.tmp", "QVEFW.bin"), 0);
  EXPECT_EQ(fake_.files.count(u"QVEFW.tmp"), 0u);
  EXPECT_EQ(fake_.files[u"QVEFW.bin"], bytes(300, 1));
  // Without a target it is a plain rename; a path gives the name only.
  EXPECT_EQ(platform::uefi::rename("QVEFW.bin", "fs0:\\b.bin"), 0);
  // The fake stores the name in the record as it stands, so a path passed on whole would have
  // become the key instead.
  EXPECT_EQ(fake_.files[u"b.bin"], bytes(300, 1));
}

TEST_F(StdFiles, AFailedRenameKeepsTheSourceAndAMissingSourceChangesNothing) {
  fake_.files[u"new.tmp"] = bytes(30, 1);
  // old.bin does not exist yet, so the only thing that can fail is the SetFileInfo step.
  fake_.fail_set_info = true;
  EXPECT_EQ(platform::uefi::rename("new.tmp", "old.bin"), -1);
  EXPECT_EQ(fake_.files[u"new.tmp"], bytes(30, 1));
  fake_.fail_set_info = false;
  fake_.files[u"old.bin"] = bytes(5, 2);
  // The source has to be found missing before the target is removed, or old.bin would be lost with
  // nothing to replace it.
  EXPECT_EQ(platform::uefi::rename("none.tmp", "old.bin"), -1);
  EXPECT_EQ(fake_.files[u"old.bin"], bytes(5, 2));
  EXPECT_EQ(platform::uefi::remove("new.tmp"), 0);
  EXPECT_EQ(fake_.files.count(u"new.tmp"), 0u);
  EXPECT_EQ(platform::uefi::remove("new.tmp"), -1);
}

TEST_F(StdFiles, WriteOpenFailsWhenTheOldFileCannotBeDeleted) {
  fake_.files[u"locked.bin"] = bytes(10, 0);
  // The delete is what empties a file for "wb". If it fails, the open has to fail too, since
  // writing would start over the old bytes and could leave a tail of them.
  fake_.fail_delete = true;
  EXPECT_EQ(platform::uefi::fopen("locked.bin", "wb"), nullptr);
  EXPECT_EQ(fake_.files[u"locked.bin"].size(), 10u);  // untouched, handle closed (TearDown)
}

TEST_F(StdFiles, WriteCreatesAMissingFileAndNonAsciiNamesReachTheShellAsUtf16) {
  // C3 A4 is the UTF-8 form of U+00E4, the single unit expected in the stored name.
  platform::uefi::File* f = platform::uefi::fopen("d\xC3\xA4t.bin", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(platform::uefi::fwrite("xyz", 1, 3, f), 3u);
  platform::uefi::fclose(f);
  ASSERT_EQ(fake_.files.count(u"d\u00E4t.bin"), 1u);
  EXPECT_EQ(fake_.files[u"d\u00E4t.bin"].size(), 3u);
}

TEST_F(StdFiles, AFailedOrStalledWriteGivesAShortCountAndSetsTheError) {
  platform::uefi::File* f = platform::uefi::fopen("out.bin", "wb+");
  ASSERT_NE(f, nullptr);
  auto data = bytes(1000, 0);
  fake_.fail_write = DEVICE_ERROR;
  EXPECT_EQ(platform::uefi::fwrite(data.data(), 1, data.size(), f), 0u);
  EXPECT_EQ(platform::uefi::ferror(f), 1);
  fake_.fail_write = OK;
  fake_.write_stalls = true;  // must not loop for ever
  EXPECT_EQ(platform::uefi::fwrite(data.data(), 1, data.size(), f), 0u);
  platform::uefi::fclose(f);
}

TEST_F(StdFiles, ReadOnlyAndWriteOnlyFilesRefuseTheOtherDirection) {
  fake_.files[u"in.bin"] = bytes(10, 0);
  platform::uefi::File* in = platform::uefi::fopen("in.bin", "rb");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(platform::uefi::fwrite("a", 1, 1, in), 0u);
  EXPECT_EQ(platform::uefi::ferror(in), 1);
  platform::uefi::fclose(in);
  EXPECT_EQ(fake_.files[u"in.bin"], bytes(10, 0));
  platform::uefi::File* out = platform::uefi::fopen("out.bin", "wb");
  ASSERT_NE(out, nullptr);
  uint8_t b;
  // fake_read does not look at the mode, so this refusal has to come from the library.
  EXPECT_EQ(platform::uefi::fread(&b, 1, 1, out), 0u);
  EXPECT_EQ(platform::uefi::ferror(out), 1);
  platform::uefi::fclose(out);
}

TEST_F(StdFiles, SeekRefusesPositionsBeforeTheStartAndUnknownOrigins) {
  fake_.files[u"f"] = bytes(100, 0);
  platform::uefi::File* f = platform::uefi::fopen("f", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(platform::uefi::fseek(f, -1, platform::uefi::UEFI_SEEK_SET), -1);
  // 100 - 101 is -1, one byte before the start, while -100 further down lands exactly on 0 and is
  // accepted. LONG_MIN tries the most negative offset there is.
  EXPECT_EQ(platform::uefi::fseek(f, -101, platform::uefi::UEFI_SEEK_END), -1);
  EXPECT_EQ(platform::uefi::fseek(f, LONG_MIN, platform::uefi::UEFI_SEEK_END), -1);
  EXPECT_EQ(platform::uefi::fseek(f, 5, 7), -1);
  EXPECT_EQ(platform::uefi::fseek(f, -100, platform::uefi::UEFI_SEEK_END), 0);
  EXPECT_EQ(platform::uefi::ftell(f), 0);
  // Two relative seeks, 40 and then 2, show that the second counts from where the first ended.
  EXPECT_EQ(platform::uefi::fseek(f, 40, platform::uefi::UEFI_SEEK_CUR), 0);
  EXPECT_EQ(platform::uefi::fseek(f, 2, platform::uefi::UEFI_SEEK_CUR), 0);
  EXPECT_EQ(platform::uefi::ftell(f), 42);
  platform::uefi::fclose(f);
}

TEST_F(StdFiles, MissingFilesAndAMissingShellGiveNull) {
  // This open also makes the library look up the shell and keep it, which is why the locator is
  // set again next.
  EXPECT_EQ(platform::uefi::fopen("none.bin", "rb"), nullptr);
  platform::uefi::set_shell_locator(&locate_fake, &fake_free_pool);  // forget the shell found above
  FakeShell* saved = g_fake;
  g_fake = nullptr;  // the lookup fails ...
  EXPECT_EQ(platform::uefi::fopen("x", "wb"), nullptr);
  g_fake = saved;  // ... and is tried again on the next open
  platform::uefi::File* f = platform::uefi::fopen("x", "wb");
  EXPECT_NE(f, nullptr);
  platform::uefi::fclose(f);
}

TEST_F(StdFiles, OpenFilesAreLimitedAndClosingFreesTheirPlace) {
  fake_.files[u"f"] = bytes(1, 0);
  platform::uefi::File* files[platform::uefi::MAX_OPEN_FILES];
  for (auto& f : files) {
    f = platform::uefi::fopen("f", "r");
    ASSERT_NE(f, nullptr);
  }
  // The fake has no limit of its own, so the library refuses here; TearDown would notice a shell
  // handle left over from the attempt.
  EXPECT_EQ(platform::uefi::fopen("f", "r"), nullptr);
  EXPECT_EQ(platform::uefi::fclose(files[3]), 0);
  files[3] = platform::uefi::fopen("f", "r");
  EXPECT_NE(files[3], nullptr);
  for (auto* f : files) platform::uefi::fclose(f);
}

TEST_F(StdFiles, CloseReportsAShellErrorAndStillReleasesTheFile) {
  fake_.files[u"f"] = bytes(1, 0);
  platform::uefi::File* f = platform::uefi::fopen("f", "r");
  ASSERT_NE(f, nullptr);
  // fake_close now drops the handle but reports DEVICE_ERROR, so the library must free its own
  // place in spite of the error.
  fake_.fail_close = true;
  EXPECT_EQ(platform::uefi::fclose(f), platform::uefi::UEFI_EOF);
  EXPECT_EQ(platform::uefi::fclose(f),
            platform::uefi::UEFI_EOF);  // a second close is refused, not sent
  EXPECT_EQ(platform::uefi::fclose(nullptr), platform::uefi::UEFI_EOF);
}

}  // namespace
