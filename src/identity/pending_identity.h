#pragma once

// A sign-in's new identity, kept beside the stored one until the sign-in has succeeded, so that
// a failed or interrupted `auth` never breaks a working one.
//
// The new credentials are copied into a directory of their own in the state directory
// (".auth-<pid>"), and the client connects with that copy. When the token has arrived it is
// written beside them, and the directory is renamed to ".signed-in": that rename is the moment
// the new identity wins. Its two files then replace the stored ones. A process killed in between
// leaves ".signed-in" behind, and whoever reads the state next finishes the replacement
// (`finishSignIn`), so the stored pair is always the old one whole or the new one whole.
// Anything else (an error, Ctrl-C, a hang-up) removes the directory and leaves the old pair as
// it was.
//
// With the identity kept in the keyring, neither secret is written to the state directory: the
// new credentials are held in memory, and the commit replaces the keyring's item in one step.
// Under a profile, its server list (no secret) is still a file there, put in place by a rename
// right after the item is stored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "identity/identity.h"

namespace tavori::identity {

class PendingIdentity {
 public:
  // Copies the user's credentials file into a new pending directory (owner-only), with the
  // errors of copying it onto the token file. A signal that ends the process (Ctrl-C, SIGTERM,
  // SIGHUP, SIGQUIT) removes it from now on. With the keyring, reads it, with the same errors.
  static Result<PendingIdentity> begin(const std::string& credsSource,
                                       CredentialStore store = CredentialStore::Files);

  PendingIdentity(PendingIdentity&& other) noexcept;
  PendingIdentity& operator=(PendingIdentity&&) = delete;
  ~PendingIdentity();  // removes whatever was not committed

  // The copy of the new credentials, to connect with until the sign-in is done.
  const std::string& credsPath() const { return credsPath_; }

  // Has the session connect with the new credentials.
  void connectAs(Session& session) const;

  // Stores the token beside the new credentials, then makes the pair the stored identity. Under
  // a profile, the servers it signed in to are recorded with them (`servers`), in the same step.
  // With the keyring, the plain files of an earlier sign-in are then removed: their names are
  // returned.
  Result<std::vector<std::string>> commit(std::string_view token,
                                          const std::optional<std::string>& servers = std::nullopt);

 private:
  PendingIdentity(std::string directory, std::string credsPath);
  Result<void> commitToKeyring(std::string_view token, const std::optional<std::string>& servers);

  std::string directory_;  // empty once committed or moved from
  std::string credsPath_;
  std::optional<std::string> keyringCreds_;  // the new credentials, bound for the keyring
};

// Completes a replacement that a killed `auth` committed but did not finish. Cheap when there is
// none: one failed stat.
void finishSignIn();

}  // namespace tavori::identity
