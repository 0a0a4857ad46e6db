#include "fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavori::fs {

namespace {

std::unexpected<Error> openError(const std::string& path, int errnum) {
  return fail("open " + path + ": " + systemErrorText(errnum));
}

Result<std::string> readToEnd(int fd, const std::string& name) {
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      int errnum = errno;
      if (errnum == EINTR) continue;
      return fail("read " + name + ": " + systemErrorText(errnum));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::string systemErrorText(int errnum) {
  std::string text = std::strerror(errnum);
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

Result<std::string> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return openError(path, errno);
  Result<std::string> content = readToEnd(fd, path);
  ::close(fd);
  return content;
}

Result<std::string> readStandardInput() { return readToEnd(STDIN_FILENO, "standard input"); }

Result<void> replaceFile(const std::string& path, std::string_view content) {
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());  // created with mode 0600
  if (fd < 0) return openError(path, errno);
  bool written = ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; written && done < content.size();) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  written = written && ::fsync(fd) == 0;
  int errnum = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    errnum = errno;
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return {};
  if (written) errnum = errno;
  ::unlink(temporary.c_str());
  return fail("write " + path + ": " + systemErrorText(errnum));
}

void syncDirectory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace tavori::fs
