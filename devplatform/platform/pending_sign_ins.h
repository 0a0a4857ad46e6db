#pragma once

// Sign-ins that wait for the page to approve them, shared by the request loop and the page
// server. Kept apart from the server so that the request handling builds without the HTTP
// library.

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "script.h"
#include "token.h"

namespace tavori::devplatform::platform {

struct PendingSignIn {
  Identity identity;                   // who signs in, in which organization
  Publication publication;             // the token and the subject it goes to once approved
  bool approvedAutomatically = false;  // --auto-approve: the page only says so
};

// Shared by the request loop (which adds) and the page server (which reads and takes).
class PendingSignIns {
 public:
  void add(const std::string& id, PendingSignIn signIn);
  std::optional<PendingSignIn> find(const std::string& id) const;
  // Removes and returns a sign-in that waits for approval: each one is approved once.
  std::optional<PendingSignIn> take(const std::string& id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PendingSignIn> pending_;
  std::deque<std::string> arrival_;  // ids, oldest first: the oldest go when too many are kept
};

}  // namespace tavori::devplatform::platform
