#pragma once

// The identity kept in the desktop's keyring (the Secret Service, through libsecret), when the
// user asks for it with TAVORI_CREDENTIAL_STORE=keyring.
//
// One item per state directory, found by two attributes that hold nothing secret: the
// application's name and the state directory's absolute path. Its secret is a JSON object of the
// credentials file's content and the token. libsecret is opened only here, on the first call, so
// that a run that keeps its identity in files never loads it.
//
// Every call is bounded: it runs on a thread of its own, and one that has not answered in time
// is cancelled and left behind (the command fails and the process ends right after). A keyring
// that would need a prompt to be unlocked is refused, never unlocked: nobody may be there to
// answer the prompt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tavori::identity::keyring {

inline constexpr int64_t kBoundMs = 3000;

// The item's label, as a person sees it in a keyring manager: "tavori-cli sign-in (profile
// NAME)" under a profile, else "tavori-cli sign-in (<state directory>)".
std::string itemLabel(const std::string& stateDirectory);

struct StoredIdentity {
  std::string creds;  // the NATS credentials file's content
  std::string token;
};

// The identity stored for the state directory, or none.
Result<std::optional<StoredIdentity>> lookup(const std::string& stateDirectory, int64_t boundMs);

// Replaces the state directory's item with `identity` in one step: a failure leaves the item as
// it was.
Result<void> store(const std::string& stateDirectory, const StoredIdentity& identity,
                   int64_t boundMs);

// The item's secret: its text form, and back.
std::string encodeSecret(const StoredIdentity& identity);
Result<StoredIdentity> decodeSecret(std::string_view secret);

}  // namespace tavori::identity::keyring
