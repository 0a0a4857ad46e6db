#pragma once

// Sign-in without --auto-approve: a page served on 127.0.0.1 approves the pending sign-ins.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "channel/connect.h"
#include "error.h"
#include "pending_sign_ins.h"

namespace httplib {
class Server;
}

namespace tavori::devplatform::platform {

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
  std::atomic<bool> listenerEnded_{false};  // set by thread_ once the server stops listening
};

// The page texts, with every inserted value HTML-escaped.
std::string htmlEscape(const std::string& text);

}  // namespace tavori::devplatform::platform
