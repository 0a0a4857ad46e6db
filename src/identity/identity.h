#pragma once

// The per-user state directory ~/.tavori and its two files: the NATS user credentials
// ("token_file") and the authentication token ("auth_file"), and the token's claims. Under a
// profile (identity/profile.h) the state directory is the profile's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "identity/keyring.h"
#include "json/json.h"

namespace tavori::identity {

// The JSON object under the token's "object" claim.
using Claims = json::Value;

// Paths of the state directory ($TAVORI_CONFIG_DIR, else $HOME/.tavori; under profile NAME,
// its profiles/NAME) and of its files; nothing is created.
Result<std::string> getStateDirectory();
Result<std::string> getTokenFilename();
Result<std::string> getAuthFilename();
Result<std::string> getServerFilename();  // a profile's only

// Makes the state directory (0700) unless it exists, with profiles/NAME under it for a profile;
// the parent of $TAVORI_CONFIG_DIR or ~/.tavori must exist. Every command that reads or writes
// the state does this first, so that a home where it cannot be made is reported as such.
Result<void> ensureStateDirectory();

// ensureStateDirectory for a writer: an existing directory of this user's that others may read
// (0755 from an older tool or a copy) is tightened to 0700 before secrets go into it. One of
// another user's is left alone.
Result<std::string> prepareStateDirectoryForWriting();

// The content of a regular file, with the errors of `filecopy`'s source.
Result<std::string> readRegularFile(const std::string& source);

// Copies one regular file; the destination is replaced atomically and is owner-only.
Result<int64_t> filecopy(const std::string& source, const std::string& destination);

// Decodes a token's claims without verifying it.
Result<Claims> ParseAuthResponse(std::string_view token);

// Where the identity is kept: the state directory's two files (the default), or the desktop's
// keyring when TAVORI_CREDENTIAL_STORE=keyring. Any other value is refused.
enum class CredentialStore { Files, Keyring };
Result<CredentialStore> credentialStore();

// What one request needs to know of the signed-in user, read from ~/.tavori (or the keyring)
// once when the request is made and passed down. Nothing is kept between requests.
struct Session {
  // Whether the identity could be read at all: a keyring that cannot be reached, or a credential
  // store that is refused, fails every request with its own line.
  Result<void> store;
  CredentialStore keptIn = CredentialStore::Files;
  Result<std::string> credsPath;  // the stored NATS credentials, or why no path can be had
  // With the keyring: the credentials' content, used in place of the file (none when nobody
  // has signed in there).
  std::optional<std::string> keyringCreds;
  std::string token;      // the auth file's bytes; empty when it cannot be read
  Result<Claims> claims;  // the token's claims, or why there are none
  // The servers the profile signed in to; none without a profile or before its first sign-in.
  Result<std::optional<std::string>> server = std::nullopt;

  // The "email" claim, or why there is none.
  Result<std::string> email() const;
  // The "organization_name" claim; without one, the platform's default organization.
  std::string organization() const;
};

// `keyringBoundMs` bounds the keyring's answer, when the identity is kept there.
Session loadSession(int64_t keyringBoundMs = keyring::kBoundMs);

// Removes the plain files of an earlier sign-in from the state directory, once the identity is
// kept in the keyring; returns the names of those it removed.
std::vector<std::string> removePlainFiles();

}  // namespace tavori::identity
