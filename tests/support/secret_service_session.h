#pragma once

// A Secret Service of a test's own: a private D-Bus session bus (dbus-run-session, listening on
// a Unix socket in a temporary directory, with no service to activate) running
// gnome-keyring-daemon, whose keyrings live in a directory the test keeps. Stopped with its
// owner.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "error.h"
#include "process.h"
#include "temp_files.h"

namespace tavori::rig {

enum class KeyringState {
  Unlocked,  // the login keyring unlocked with its password at start (made if missing)
  Locked,    // the daemon started without the password: unlocking would need a prompt
  Absent,    // a session bus where nobody serves the Secret Service
};

class SecretServiceSession {
 public:
  // The keyrings are kept in `dataDirectory` (made if missing), so that a later session finds
  // what an earlier one stored.
  static Result<SecretServiceSession> start(const std::filesystem::path& dataDirectory,
                                            KeyringState state);

  SecretServiceSession(SecretServiceSession&& other) noexcept;
  SecretServiceSession& operator=(SecretServiceSession&&) = delete;
  ~SecretServiceSession();

  // DBUS_SESSION_BUS_ADDRESS of the session.
  const std::string& busAddress() const { return busAddress_; }

  // Stops the keyring daemon (SIGSTOP) without letting go of its name: every call then waits
  // for an answer that never comes.
  void freeze() const;

  // The label and attributes of every item of the application, as the bus shows them
  // (dbus-send's replies without their header lines), for the tests to read what a keyring manager
  // shows.
  Result<std::string> describeItems() const;

 private:
  SecretServiceSession() = default;
  void stopDaemon();

  TempDir runtime_;                 // the bus's socket and the daemon's runtime directory
  std::optional<Process> session_;  // dbus-run-session
  pid_t daemon_ = -1;
  std::string busAddress_;
};

}  // namespace tavori::rig
