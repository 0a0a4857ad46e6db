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

#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tavori::identity {

class PendingIdentity {
 public:
  // Copies the user's credentials file into a new pending directory (owner-only), with the
  // errors of copying it onto the token file. A signal that ends the process (Ctrl-C, SIGTERM,
  // SIGHUP, SIGQUIT) removes it from now on.
  static Result<PendingIdentity> begin(const std::string& credsSource);

  PendingIdentity(PendingIdentity&& other) noexcept;
  PendingIdentity& operator=(PendingIdentity&&) = delete;
  ~PendingIdentity();  // removes whatever was not committed

  // The copy of the new credentials, to connect with until the sign-in is done.
  const std::string& credsPath() const { return credsPath_; }

  // Stores the token beside the new credentials, then makes the pair the stored identity. Under
  // a profile, the servers it signed in to are recorded with them (`servers`), in the same step.
  Result<void> commit(std::string_view token,
                      const std::optional<std::string>& servers = std::nullopt);

 private:
  PendingIdentity(std::string directory, std::string credsPath);

  std::string directory_;  // empty once committed or moved from
  std::string credsPath_;
};

// Completes a replacement that a killed `auth` committed but did not finish. Cheap when there is
// none: one failed stat.
void finishSignIn();

}  // namespace tavori::identity
