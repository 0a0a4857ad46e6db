#pragma once

// Sign-in without --auto-approve: pending sign-ins that a page served on 127.0.0.1 approves.

#include <nats/nats.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "error.h"
#include "script.h"
#include "token.h"

namespace httplib {
class Server;
}

namespace tavori::devplatform {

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

// Serves GET /signin/<id> and POST /signin/<id>/approve on 127.0.0.1 from a thread of its own.
class SignInServer {
 public:
  SignInServer(std::shared_ptr<PendingSignIns> pending, natsConnection* connection);
  ~SignInServer();  // stops
  SignInServer(const SignInServer&) = delete;
  SignInServer& operator=(const SignInServer&) = delete;

  // Binds 127.0.0.1:<port> (0: a free port) and starts serving; returns the port bound.
  Result<int> start(int port);
  void stop();

 private:
  std::shared_ptr<PendingSignIns> pending_;
  natsConnection* connection_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

// The page texts, with every inserted value HTML-escaped.
std::string htmlEscape(const std::string& text);

}  // namespace tavori::devplatform
