/*
 * Gives tests throwaway directories and whole-file reads and writes. A TempDir holds nothing but
 * its path, and an empty path means it owns no directory; a move empties its source, so a
 * directory has one owner to delete it. TempDir::write goes through writeFile, which reports a
 * failure to the running test and not to its caller, while readFile and permissionsOf return
 * nullopt.
 */
#include "temp_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace tavori::rig {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavori-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real directory name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    // The directory held so far moves into a local, whose destructor deletes it at the end of this
    // block.
    TempDir old(std::move(*this));
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // The error_code overloads do not throw on file system errors, which would end the program if
  // they left a destructor.
  std::error_code ignored;
  // A test may have left a directory without write permission behind.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view content,
                                     std::filesystem::perms mode) const {
  std::filesystem::path file = path_ / name;
  writeFile(file, content, mode);
  return file;
}

void writeFile(const std::filesystem::path& path, std::string_view content,
               std::filesystem::perms mode) {
  auto bits = static_cast<mode_t>(mode);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits);
  bool ok = fd >= 0;
  size_t written = 0;
  // write may take part of the data, so the loop continues from `written`; an interrupted call is
  // retried, and a count of 0 ends it as a failure.
  while (ok && written < content.size()) {
    ssize_t count = ::write(fd, content.data() + written, content.size() - written);
    if (count < 0 && errno == EINTR) continue;
    ok = count > 0;
    if (ok) written += static_cast<size_t>(count);
  }
  ok = ok && ::fchmod(fd, bits) == 0;  // exact bits, whatever the umask
  // Saved before close, which may change errno.
  int error = errno;
  if (fd >= 0) ::close(fd);
  if (!ok) ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(error);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::optional<std::filesystem::perms> permissionsOf(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return std::nullopt;
  return status.permissions() & std::filesystem::perms::mask;
}

std::filesystem::path fixturePath(std::string_view name) {
  return std::filesystem::path(TAVORI_FIXTURES_DIR) / name;
}

}  // namespace tavori::rig
