#include "identity/pending_identity.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include "fs/files.h"
#include "identity/identity.h"
#include "signal_cleanups.h"

namespace tavori::identity {

namespace {

namespace stdfs = std::filesystem;

constexpr const char* kPendingPrefix = ".auth-";
constexpr const char* kCommitted = ".signed-in";
constexpr const char* kTokenFile = "token_file";
constexpr const char* kAuthFile = "auth_file";
constexpr const char* kServerFile = "server";  // a profile's only

// What a signal removes, set before the cleanup is registered. The auth file goes first: a
// committed directory without one is discarded whole, so a signal that races the commit can
// only leave the old identity.
char gPendingAuth[PATH_MAX];
char gPendingCreds[PATH_MAX];
char gPendingServer[PATH_MAX];
char gPendingDirectory[PATH_MAX];
volatile sig_atomic_t gArmed = 0;

void removePending() {
  if (!gArmed) return;
  ::unlink(gPendingAuth);
  ::unlink(gPendingCreds);
  ::unlink(gPendingServer);
  ::rmdir(gPendingDirectory);
}

bool copyPath(char (&to)[PATH_MAX], const std::string& from) {
  if (from.size() >= PATH_MAX) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

void arm(const std::string& directory) {
  if (!copyPath(gPendingDirectory, directory) ||
      !copyPath(gPendingCreds, directory + "/" + kTokenFile) ||
      !copyPath(gPendingServer, directory + "/" + kServerFile) ||
      !copyPath(gPendingAuth, directory + "/" + kAuthFile)) {
    return;  // no such path could have been made
  }
  gArmed = 1;
  addSignalCleanup(removePending);
}

void disarm() {
  if (!gArmed) return;
  gArmed = 0;
  removeSignalCleanup(removePending);
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  stdfs::remove_all(path, ignored);
}

// Pending directories of sign-ins that were killed: their process is gone.
void removeAbandoned(const std::string& stateDirectory) {
  std::error_code error;
  for (const auto& entry : stdfs::directory_iterator(stateDirectory, error)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(kPendingPrefix)) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + std::strlen(kPendingPrefix), &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) removeTree(entry.path());
  }
}

// Nothing can be renamed onto a directory: found before the new identity is committed, with the
// error that writing the file would give.
Result<void> refuseDirectoryInTheWay(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return fail("write " + path + ": " + fs::systemErrorText(EISDIR));
  }
  return {};
}

// Moves a committed pair into place; says whether it was whole.
bool install(const std::string& stateDirectory, const std::string& committed) {
  bool whole = ::access((committed + "/" + kAuthFile).c_str(), F_OK) == 0;
  if (whole) {
    // The token file may be gone already: another process finished the same replacement. The
    // server file is there under a profile only.
    ::rename((committed + "/" + kServerFile).c_str(), (stateDirectory + "/" + kServerFile).c_str());
    ::rename((committed + "/" + kTokenFile).c_str(), (stateDirectory + "/" + kTokenFile).c_str());
    ::rename((committed + "/" + kAuthFile).c_str(), (stateDirectory + "/" + kAuthFile).c_str());
  }
  removeTree(committed);
  fs::syncDirectory(stateDirectory);
  return whole;
}

}  // namespace

PendingIdentity::PendingIdentity(std::string directory, std::string credsPath)
    : directory_(std::move(directory)), credsPath_(std::move(credsPath)) {}

PendingIdentity::PendingIdentity(PendingIdentity&& other) noexcept
    : directory_(std::exchange(other.directory_, "")),
      credsPath_(std::move(other.credsPath_)),
      keyringCreds_(std::move(other.keyringCreds_)) {}

PendingIdentity::~PendingIdentity() {
  if (directory_.empty()) return;
  disarm();
  removeTree(directory_);
}

Result<PendingIdentity> PendingIdentity::begin(const std::string& credsSource,
                                               CredentialStore store) {
  if (store == CredentialStore::Keyring) {
    PendingIdentity pending("", "");
    pending.keyringCreds_ = TRY_VALUE(readRegularFile(credsSource));
    return pending;
  }
  std::string stateDirectory = TRY_VALUE(prepareStateDirectoryForWriting());
  std::string tokenFile = stateDirectory + "/" + kTokenFile;
  TRY(refuseDirectoryInTheWay(tokenFile));
  finishSignIn();
  removeAbandoned(stateDirectory);

  std::string directory = stateDirectory + "/" + kPendingPrefix + std::to_string(::getpid());
  removeTree(directory);  // a killed process of the same number left it
  if (::mkdir(directory.c_str(), 0700) != 0) {
    return fail("open " + tokenFile + ": " + fs::systemErrorText(errno));
  }
  PendingIdentity pending(directory, directory + "/" + kTokenFile);
  arm(directory);
  TRY(filecopy(credsSource, pending.credsPath_));
  return pending;
}

void PendingIdentity::connectAs(Session& session) const {
  if (keyringCreds_) {
    session.keptIn = CredentialStore::Keyring;
    session.keyringCreds = keyringCreds_;
  } else {
    session.credsPath = credsPath_;
  }
}

Result<std::vector<std::string>> PendingIdentity::commit(
    std::string_view token, const std::optional<std::string>& servers) {
  if (keyringCreds_) {
    TRY(commitToKeyring(token, servers));
    return removePlainFiles();
  }
  std::string stateDirectory = TRY_VALUE(prepareStateDirectoryForWriting());
  TRY(refuseDirectoryInTheWay(stateDirectory + "/" + kTokenFile));
  TRY(refuseDirectoryInTheWay(stateDirectory + "/" + kAuthFile));
  if (servers) {
    TRY(refuseDirectoryInTheWay(stateDirectory + "/" + kServerFile));
    TRY(fs::inWords(fs::writeFileAtomically(directory_ + "/" + kServerFile, *servers + "\n")));
  }
  TRY(fs::inWords(fs::writeFileAtomically(directory_ + "/" + kAuthFile, token)));
  fs::syncDirectory(directory_);

  std::string committed = stateDirectory + "/" + kCommitted;
  finishSignIn();  // a committed pair still waiting would stand in the way of this one
  if (::rename(directory_.c_str(), committed.c_str()) != 0) {
    return fail("write " + stateDirectory + "/" + kAuthFile + ": " + fs::systemErrorText(errno));
  }
  directory_.clear();
  disarm();
  // A signal that raced the commit removed the token first: the old identity stays.
  if (!install(stateDirectory, committed)) return fail("the sign-in was interrupted");
  return std::vector<std::string>{};
}

Result<void> PendingIdentity::commitToKeyring(std::string_view token,
                                              const std::optional<std::string>& servers) {
  std::string stateDirectory = TRY_VALUE(getStateDirectory());
  keyring::StoredIdentity identity{*keyringCreds_, std::string(token)};
  if (!servers) return keyring::store(stateDirectory, identity, keyring::kBoundMs);

  // The server list is written in a pending directory first, so that the only step left once
  // the item is stored is a rename, and a failed store leaves the recorded list as it was.
  stateDirectory = TRY_VALUE(prepareStateDirectoryForWriting());
  std::string serverFile = stateDirectory + "/" + kServerFile;
  TRY(refuseDirectoryInTheWay(serverFile));
  removeAbandoned(stateDirectory);
  std::string directory = stateDirectory + "/" + kPendingPrefix + std::to_string(::getpid());
  removeTree(directory);  // a killed process of the same number left it
  if (::mkdir(directory.c_str(), 0700) != 0) {
    return fail("open " + serverFile + ": " + fs::systemErrorText(errno));
  }
  directory_ = directory;  // removed by the destructor whatever happens next
  arm(directory);
  std::string pendingServer = directory + "/" + kServerFile;
  TRY(fs::inWords(fs::writeFileAtomically(pendingServer, *servers + "\n")));
  TRY(keyring::store(stateDirectory, identity, keyring::kBoundMs));
  if (::rename(pendingServer.c_str(), serverFile.c_str()) != 0) {
    return fail("write " + serverFile + ": " + fs::systemErrorText(errno));
  }
  fs::syncDirectory(stateDirectory);
  return {};
}

void finishSignIn() {
  Result<std::string> stateDirectory = getStateDirectory();
  if (!stateDirectory) return;
  std::string committed = *stateDirectory + "/" + kCommitted;
  struct stat info {};
  if (::lstat(committed.c_str(), &info) != 0) return;
  install(*stateDirectory, committed);
}

}  // namespace tavori::identity
