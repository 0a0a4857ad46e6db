#include "identity/identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "fs/files.h"
#include "identity/pending_identity.h"
#include "identity/profile.h"

namespace tavori::identity {

namespace {

constexpr const char* kDefaultOrganization = "tavori";

// $TAVORI_CONFIG_DIR when set, taken from the current directory when relative, so that several
// identities can live side by side and a CI job can keep its own; else ~/.tavori.
Result<std::filesystem::path> baseDirectory() {
  const char* chosen = std::getenv("TAVORI_CONFIG_DIR");
  if (chosen != nullptr && *chosen != '\0') {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::absolute(chosen, error);
    if (error) return fail("TAVORI_CONFIG_DIR " + std::string(chosen) + ": " + error.message());
    return directory.lexically_normal();
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("$HOME is not defined");
  return (std::filesystem::path(home) / ".tavori").lexically_normal();
}

// The base directory, or under profile NAME its profiles/NAME.
Result<std::filesystem::path> stateDirectory() {
  std::filesystem::path base = TRY_VALUE(baseDirectory());
  std::optional<std::string> name = TRY_VALUE(profile());
  return name ? base / "profiles" / *name : base;
}

Result<std::string> stateFile(const char* name) {
  return (TRY_VALUE(stateDirectory()) / name).string();
}

// Makes the directory, owner-only whatever the umask, unless it exists.
Result<void> makeDirectory(const std::filesystem::path& directory) {
  if (::mkdir(directory.c_str(), 0700) == 0) {
    ::chmod(directory.c_str(), 0700);
  } else if (int errnum = errno; errnum != EEXIST) {
    // Said now: using the directory later would only tell that it is missing.
    return fail("mkdir " + directory.string() + ": " + fs::systemErrorText(errnum));
  }
  return {};
}

Result<std::string> stringClaim(const Claims& claims, const char* name) {
  auto claim = claims.find(name);
  if (claim == claims.end() || !claim->is_string()) {
    return fail(std::string("the token has no \"") + name + "\" claim");
  }
  return claim->get<std::string>();
}

}  // namespace

Result<std::string> getStateDirectory() { return TRY_VALUE(stateDirectory()).string(); }

Result<std::string> getTokenFilename() { return stateFile("token_file"); }

Result<std::string> getAuthFilename() { return stateFile("auth_file"); }

Result<std::string> getServerFilename() { return stateFile("server"); }

Result<void> ensureStateDirectory() {
  std::filesystem::path base = TRY_VALUE(baseDirectory());
  std::filesystem::path directory = TRY_VALUE(stateDirectory());
  TRY(makeDirectory(base));
  if (directory == base) return {};
  TRY(makeDirectory(base / "profiles"));
  return makeDirectory(directory);
}

Result<std::string> prepareStateDirectoryForWriting() {
  TRY(ensureStateDirectory());
  std::string directory = TRY_VALUE(getStateDirectory());
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
    ::chmod(directory.c_str(), 0700);  // silently: the files it holds are owner-only anyway
  }
  return directory;
}

Result<std::string> readRegularFile(const std::string& source) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) return fail("source file " + source + " not found");
  if (!S_ISREG(info.st_mode)) return fail(source + " is not a regular file");
  Result<std::string> content = fs::inWords(fs::readFile(source));
  if (!content) return fail("error opening " + source + ": " + content.error().message);
  return content;
}

Result<int64_t> filecopy(const std::string& source, const std::string& destination) {
  // The whole source is read before the destination is replaced, so copying a file onto
  // itself leaves it intact.
  std::string content = TRY_VALUE(readRegularFile(source));
  TRY(fs::inWords(fs::writeFileAtomically(destination, content)));
  return static_cast<int64_t>(content.size());
}

Result<CredentialStore> credentialStore() {
  const char* chosen = std::getenv("TAVORI_CREDENTIAL_STORE");
  if (chosen == nullptr || *chosen == '\0' || std::string_view(chosen) == "file") {
    return CredentialStore::Files;
  }
  if (std::string_view(chosen) == "keyring") return CredentialStore::Keyring;
  return fail("TAVORI_CREDENTIAL_STORE=" + std::string(chosen) +
              " is not a credential store: use file or keyring");
}

namespace {

Session failedSession(const Error& error, CredentialStore keptIn) {
  return {.store = std::unexpected(error),
          .keptIn = keptIn,
          .credsPath = std::unexpected(error),
          .claims = std::unexpected(error)};
}

// The identity kept in the keyring for the state directory. Only a profile's server list is
// read from the state directory itself, and nothing is made there.
Session loadFromKeyring(int64_t boundMs) {
  Result<std::string> directory = getStateDirectory();
  if (!directory) return failedSession(directory.error(), CredentialStore::Keyring);
  Result<std::optional<keyring::StoredIdentity>> stored = keyring::lookup(*directory, boundMs);
  if (!stored) return failedSession(stored.error(), CredentialStore::Keyring);
  Session session{.keptIn = CredentialStore::Keyring,
                  .credsPath = fail("the credentials are kept in the keyring"),
                  .claims = fail("auth file not found. please authenticate"),
                  .server = recordedServer()};
  if (!*stored) return session;
  session.keyringCreds = std::move((*stored)->creds);
  session.token = std::move((*stored)->token);
  session.claims = ParseAuthResponse(session.token);
  return session;
}

}  // namespace

std::vector<std::string> removePlainFiles() {
  std::vector<std::string> removed;
  Result<std::string> directory = getStateDirectory();
  if (!directory) return removed;
  finishSignIn();  // a replacement a killed sign-in left half done: its files go too
  for (const char* name : {"token_file", "auth_file"}) {
    if (::unlink((*directory + "/" + name).c_str()) == 0) removed.emplace_back(name);
  }
  return removed;
}

Session loadSession(int64_t keyringBoundMs) {
  Result<CredentialStore> store = credentialStore();
  if (!store) return failedSession(store.error(), CredentialStore::Files);
  if (*store == CredentialStore::Keyring) return loadFromKeyring(keyringBoundMs);
  Result<void> ready = ensureStateDirectory();
  if (!ready)
    return {.credsPath = std::unexpected(ready.error()), .claims = std::unexpected(ready.error())};
  finishSignIn();  // a sign-in that was killed while it replaced the stored pair
  Session session{.credsPath = getTokenFilename(), .claims = fail(""), .server = recordedServer()};
  Result<std::string> authFile = getAuthFilename();
  if (!fs::isFile(*authFile)) {
    session.claims = fail("auth file not found. please authenticate");
    return session;
  }
  Result<std::string> token = fs::inWords(fs::readFile(*authFile));
  if (!token) {
    session.claims = std::unexpected(token.error());
    return session;
  }
  session.token = std::move(*token);
  session.claims = ParseAuthResponse(session.token);
  return session;
}

Result<std::string> Session::email() const { return stringClaim(TRY_VALUE(claims), "email"); }

std::string Session::organization() const {
  if (!claims) return kDefaultOrganization;
  Result<std::string> organization = stringClaim(*claims, "organization_name");
  return organization && !organization->empty() ? *organization : kDefaultOrganization;
}

}  // namespace tavori::identity
