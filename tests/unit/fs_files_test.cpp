/*
 * Runs the file helpers against real temporary directories and checks three things: the bytes on
 * disk, the permissions, and the fault a failed call reports. A fault carries the step that failed
 * and the system's text, and inWords() turns it into the client's one-line wording. The faults are
 * provoked with a missing parent directory and with a directory given as the file, which fail for
 * root as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/files.h"
#include "temp_files.h"

namespace tavori::fs {
namespace {

namespace stdfs = std::filesystem;
using rig::TempDir;

// Sorted, because directory_iterator promises no order and the result is compared with a fixed
// list.
std::vector<std::string> entries(const stdfs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Creating only: a file that is there already stays as it is, and that is no fault; nothing is
// left beside it either way.
TEST(FsFilesTest, CreateOnlyNeverReplacesAFileThatIsThere) {
  TempDir directory;
  stdfs::path fresh = directory.path() / "fresh.key";
  // With no umask to clear bits, the 0600 checked below has to come from the mode the writer asks
  // for. The mask is the whole process's, so it is restored before the first assertion can leave
  // the test.
  mode_t oldMask = ::umask(0);
  FileResult<void> created = writeFileAtomically(fresh.string(), "first\n", Placing::CreateOnly);
  ::umask(oldMask);
  ASSERT_TRUE(created.has_value()) << created.error().message();
  EXPECT_EQ(rig::readFile(fresh), "first\n");
  EXPECT_EQ(rig::permissionsOf(fresh), stdfs::perms(0600));

  // 0640 differs from the 0600 a new file gets, so a file that was replaced would show in its mode
  // as well as its text.
  stdfs::path taken = directory.write("taken.key", "theirs", stdfs::perms(0640));
  EXPECT_TRUE(writeFileAtomically(taken.string(), "ours", Placing::CreateOnly).has_value());
  EXPECT_EQ(rig::readFile(taken), "theirs");
  EXPECT_EQ(rig::permissionsOf(taken), stdfs::perms(0640));
  EXPECT_EQ(entries(directory.path()), (std::vector<std::string>{"fresh.key", "taken.key"}));
}

TEST(FsFilesTest, FaultsTellTheStepAndTheSystemsText) {
  TempDir directory;
  std::string nowhere = (directory.path() / "missing" / "file").string();
  FileResult<void> written = writeFileAtomically(nowhere, "x", Placing::Replace);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().step, FileFault::CreateTemporary);
  EXPECT_TRUE(written.error().missing());
  EXPECT_EQ(written.error().message(), "No such file or directory");
  // The client's wording of the same fault.
  EXPECT_EQ(inWords(writeFileAtomically(nowhere, "x")).error().message,
            "open " + nowhere + ": no such file or directory");

  FileResult<std::string> read = readFile(nowhere);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().step, FileFault::Open);
  // A directory can be opened for reading; it is the read that fails, hence step Read here and
  // Open for the missing path.
  read = readFile(directory.path().string());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().step, FileFault::Read);
  EXPECT_EQ(read.error().message(), "Is a directory");
  EXPECT_FALSE(read.error().missing());
  // The client's wording of a fault while reading, and of one while opening.
  EXPECT_EQ(inWords(readFile(directory.path().string())).error().message,
            "read " + directory.path().string() + ": is a directory");
  EXPECT_EQ(inWords(readFile(nowhere)).error().message,
            "open " + nowhere + ": no such file or directory");
}

TEST(FsFilesTest, ReadWithModeReadsRegularFilesOnly) {
  TempDir directory;
  stdfs::path shared = directory.write("shared", "text", stdfs::perms(0644));
  FileResult<FileContent> file = readFileWithMode(shared.string());
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->text, "text");
  EXPECT_TRUE(file->regular());
  EXPECT_FALSE(file->ownerOnly());
  stdfs::permissions(shared, stdfs::perms(0600));
  EXPECT_TRUE(readFileWithMode(shared.string())->ownerOnly());

  // A directory is no fault for this function: the call succeeds, and the caller has to ask
  // regular() before using the text, which is empty.
  FileResult<FileContent> folder = readFileWithMode(directory.path().string());
  ASSERT_TRUE(folder.has_value());
  EXPECT_FALSE(folder->regular());
  EXPECT_EQ(folder->text, "");
}

TEST(FsFilesTest, AppendCreatesOwnerOnlyAndAddsAtTheEnd) {
  TempDir directory;
  stdfs::path log = directory.path() / "requests.jsonl";
  // Appending nothing still creates the file.
  ASSERT_TRUE(appendToFile(log.string(), "").has_value());
  EXPECT_EQ(rig::readFile(log), "");
  EXPECT_EQ(rig::permissionsOf(log), stdfs::perms(0600));
  ASSERT_TRUE(appendToFile(log.string(), "one\n").has_value());
  ASSERT_TRUE(appendToFile(log.string(), "two\n").has_value());
  EXPECT_EQ(rig::readFile(log), "one\ntwo\n");

  // Unlike reading, opening a directory for writing is refused at once, so the step is Open.
  FileResult<void> refused = appendToFile(directory.path().string(), "x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().step, FileFault::Open);
  EXPECT_EQ(refused.error().message(), "Is a directory");
}

}  // namespace
}  // namespace tavori::fs
