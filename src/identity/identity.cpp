#include "identity/identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "identity/files.h"

namespace tavori::identity {

namespace {

Result<std::string> stateFile(const char* name) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("$HOME is not defined");
  std::filesystem::path directory = (std::filesystem::path(home) / ".tavori").lexically_normal();
  if (::mkdir(directory.c_str(), 0700) == 0) {
    ::chmod(directory.c_str(), 0700);
  } else if (int errnum = errno; errnum != EEXIST) {
    // Said now: using the directory later would only tell that it is missing.
    return fail("mkdir " + directory.string() + ": " + systemErrorText(errnum));
  }
  return (directory / name).string();
}

Result<std::string> stringClaim(const Claims& claims, const char* name) {
  auto claim = claims.find(name);
  if (claim == claims.end() || !claim->is_string()) {
    return fail(std::string("the token has no \"") + name + "\" claim");
  }
  return claim->get<std::string>();
}

}  // namespace

Result<std::string> getTokenFilename() { return stateFile("token_file"); }

Result<std::string> getAuthFilename() { return stateFile("auth_file"); }

Result<void> StoreNatsCredentials(const std::string& sourcePath) {
  Result<std::string> tokenFile = getTokenFilename();
  if (!tokenFile) return std::unexpected(tokenFile.error());
  Result<int64_t> copied = filecopy(sourcePath, *tokenFile);
  if (!copied) return std::unexpected(copied.error());
  return {};
}

Result<int64_t> filecopy(const std::string& source, const std::string& destination) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) return fail("source file " + source + " not found");
  if (!S_ISREG(info.st_mode)) return fail(source + " is not a regular file");
  // The whole source is read before the destination is replaced, so copying a file onto
  // itself leaves it intact.
  Result<std::string> content = readWholeFile(source);
  if (!content) return fail("error opening " + source + ": " + content.error().message);
  Result<void> written = replaceFile(destination, *content);
  if (!written) return std::unexpected(written.error());
  return static_cast<int64_t>(content->size());
}

Result<void> StoreAuth(std::string_view token) {
  Result<std::string> authFile = getAuthFilename();
  if (!authFile) return std::unexpected(authFile.error());
  return replaceFile(*authFile, token);
}

Result<std::string> GetSavedToken() {
  Result<std::string> authFile = getAuthFilename();
  if (!authFile) return std::unexpected(authFile.error());
  return readWholeFile(*authFile);
}

Result<Claims> GetAuthFromStoredFile() {
  Result<std::string> authFile = getAuthFilename();
  if (!authFile) return std::unexpected(authFile.error());
  if (!isFile(*authFile)) return fail("auth file not found. please authenticate");
  Result<std::string> token = readWholeFile(*authFile);
  if (!token) return std::unexpected(token.error());
  return ParseAuthResponse(*token);
}

Result<std::string> GetOrganizationFromStoredToken() {
  Result<std::string> authFile = getAuthFilename();
  if (!authFile) return fail("error getting token file: " + authFile.error().message);
  Result<std::string> token = readWholeFile(*authFile);
  if (!token) return fail("error reading token file: " + token.error().message);
  Result<Claims> claims = ParseAuthResponse(*token);
  if (!claims) return fail("error parsing token file: " + claims.error().message);
  return stringClaim(*claims, "organization_name");
}

Result<std::string> GetAuthedEmail() {
  Result<Claims> claims = GetAuthFromStoredFile();
  if (!claims) return std::unexpected(claims.error());
  return stringClaim(*claims, "email");
}

bool isFile(const std::string& path) {
  // Non-blocking, so that a named pipe without a writer cannot stall the check.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace tavori::identity
