/*
 * Returns the signing key kept in a file, making the file on first use. The loader reads first,
 * creates only when the file does not exist, then reads again, so a new key passes the same checks
 * as an old one. Starts that race settle on whichever file was linked first.
 */
#include "signing_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "token.h"

namespace tavori::devplatform {

namespace {

std::string errnoText() { return std::strerror(errno); }

// A write may take only part of the text, so the rest is sent again until nothing is left; an
// interrupted call is repeated.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Reads the key file; `missing` tells that there is none yet.
Result<std::string> readKey(const std::string& path, bool& missing) {
  missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return fail("cannot read the signing key file " + path + ": " + errnoText());
  }
  struct stat status {};
  std::string problem;
  // The open descriptor is checked, not the path, so the file examined is the one read. Any
  // problem found here keeps the read loop from running.
  if (fstat(fd, &status) != 0) {
    problem = errnoText();
  } else if (!S_ISREG(status.st_mode)) {
    problem = "not a regular file";
  } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    problem = "other users may read or change it; make it owner-only (chmod 600 " + path + ")";
  }
  std::string text;
  char buffer[4096];
  while (problem.empty()) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) problem = errnoText();
    if (count <= 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  close(fd);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // A file holding only line ends counts as empty too.
  if (problem.empty() && text.empty()) problem = "it is empty";
  if (!problem.empty()) return fail("the signing key file " + path + ": " + problem);
  return text;
}

// Writes a fresh key beside `path` and links it into place, which fails rather than replace a
// file that appeared meanwhile.
Result<void> createKeyFile(const std::string& path) {
  std::filesystem::path target(path);
  std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
  // The temporary file must share the target's directory, since a hard link cannot cross file
  // systems: "keys/sign" gives "keys/.sign.XXXXXX".
  std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(temporary.data());  // created 0600
  if (fd < 0) return fail("cannot create the signing key file " + path + ": " + errnoText());
  bool ok = writeAll(fd, randomHex(32) + "\n") && fsync(fd) == 0;
  std::string reason = ok ? "" : errnoText();
  // Closing may report a late write error; an earlier failure keeps its own reason.
  if (close(fd) != 0 && ok) {
    ok = false;
    reason = errnoText();
  }
  // An existing target counts as success: the caller then reads that key.
  if (ok && link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    ok = false;
    reason = errnoText();
  }
  unlink(temporary.c_str());
  if (!ok) return fail("cannot create the signing key file " + path + ": " + reason);
  // Syncing the directory makes the new name last through a crash; failure here is ignored.
  if (int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return {};
}

}  // namespace

Result<std::string> loadOrCreateSigningKey(const std::string& path) {
  bool missing = false;
  Result<std::string> key = readKey(path, missing);
  if (!missing) return key;
  TRY(createKeyFile(path));
  return readKey(path, missing);  // ours, or the one another start linked first
}

}  // namespace tavori::devplatform
