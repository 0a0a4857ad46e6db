/*
 * Wraps POSIX descriptor calls into whole-file reads, an atomic replace and an append. Reads
 * collect their bytes through `readAll` and writes send theirs through `writeAll`; both resume
 * after an interrupting signal. The file operations save errno before a later call can overwrite
 * it, then return it in a `FileFault` with the step and the path. The wording is built only when a
 * caller asks for `text()`.
 */
#include "fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tavori::fs {

namespace {

// Writes all of `content`; false, with errno set, when it cannot.
bool writeAll(int fd, std::string_view content) {
  // `write` may take only part of the data: if 4096 of 10000 bytes go out, the next pass sends the
  // remaining 5904. Empty content succeeds without a call.
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO keeps the caller from reporting a stale number.
      if (n == 0) errno = EIO;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads to the end into `text`; the error number, 0 when all was read.
int readAll(int fd, std::string& text) {
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

// A new name reaches the disk with its directory.
void syncDirectoryOf(const std::string& path) {
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  // A bare name such as "notes" has an empty parent path, which `open` would reject; its directory
  // is the current one.
  if (directory.empty()) directory = ".";
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::unexpected<FileFault> fault(FileFault::Step step, int errnum, const std::string& path) {
  return std::unexpected(FileFault{step, errnum, path});
}

}  // namespace

std::string systemMessage(int errnum) { return std::strerror(errnum); }

std::string systemErrorText(int errnum) {
  std::string text = systemMessage(errnum);
  // `tolower` is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

bool isFile(const std::string& path) {
  // Non-blocking, so that a named pipe without a writer cannot stall the check.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

Result<std::string> readStandardInput() {
  std::string content;
  int errnum = readAll(STDIN_FILENO, content);
  if (errnum != 0) return fail("read standard input: " + systemErrorText(errnum));
  return content;
}

bool FileFault::missing() const { return errnum == ENOENT; }

std::string FileFault::text() const {
  // Open and CreateTemporary both read as "open ".
  const char* verb = step == Read ? "read " : step == Write ? "write " : "open ";
  return verb + path + ": " + systemErrorText(errnum);
}

bool FileContent::regular() const { return S_ISREG(mode); }

bool FileContent::ownerOnly() const { return (mode & (S_IRWXG | S_IRWXO)) == 0; }

FileResult<FileContent> readFileWithMode(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fault(FileFault::Open, errno, path);
  FileContent content;
  struct stat status {};
  // Asking the descriptor, not the path, ties the mode to the very file that is read, even if the
  // path is replaced meanwhile.
  int errnum = ::fstat(fd, &status) == 0 ? 0 : errno;
  content.mode = status.st_mode;
  // A file of another kind succeeds with empty text, so a caller needs `regular()` to tell it from
  // an empty file.
  if (errnum == 0 && content.regular()) errnum = readAll(fd, content.text);
  ::close(fd);
  if (errnum != 0) return fault(FileFault::Read, errnum, path);
  return content;
}

FileResult<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fault(FileFault::Open, errno, path);
  std::string text;
  int errnum = readAll(fd, text);
  ::close(fd);
  if (errnum != 0) return fault(FileFault::Read, errnum, path);
  return text;
}

FileResult<void> writeFileAtomically(const std::string& path, std::string_view content,
                                     Placing placing) {
  // The new file must share the directory because `rename` and `link` cannot cross file systems.
  // `mkstemp` overwrites the X's in place, so `temporary` then holds the real name.
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());  // created with mode 0600
  if (fd < 0) return fault(FileFault::CreateTemporary, errno, path);
  // The chain stops at its first failure, so errno belongs to that step. Syncing before the file
  // is placed keeps the path from naming data that is not yet on disk.
  bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
  int errnum = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    errnum = errno;
  }
  if (written) {
    bool placed = placing == Placing::Replace
                      ? ::rename(temporary.c_str(), path.c_str()) == 0
                      : ::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    if (!placed) {
      written = false;
      errnum = errno;
    }
  }
  // Renamed, it is gone already; linked, the path keeps the file.
  if (!written || placing == Placing::CreateOnly) ::unlink(temporary.c_str());
  if (!written) return fault(FileFault::Write, errnum, path);
  syncDirectoryOf(path);
  return {};
}

FileResult<void> appendToFile(const std::string& path, std::string_view content) {
  // The mode applies only on creation; an existing file keeps its own. A failed write can leave
  // part of `content` appended.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fault(FileFault::Open, errno, path);
  bool written = writeAll(fd, content);
  int errnum = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    errnum = errno;
  }
  if (!written) return fault(FileFault::Write, errnum, path);
  return {};
}

void syncDirectory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace tavori::fs
