#pragma once

// tavori-local: a user's own local platform, run in the background. `start` makes the user's
// NATS identities when they are missing, writes a nats-server configuration that trusts exactly
// them, starts nats-server on 127.0.0.1 and tavori-devplatform on the shipped catalog (its
// state kept), or several replicas of it on a JetStream bucket, and waits until a request is
// answered; `stop` ends them all. Everything lives in one
// owner-only state directory.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "error.h"

namespace tavori::devplatform {

// What the program reads from its environment (null when unset) and where it runs from.
struct LocalEnvironment {
  const char* localDir = nullptr;      // TAVORI_LOCAL_DIR
  const char* xdgStateHome = nullptr;  // XDG_STATE_HOME
  const char* home = nullptr;          // HOME
  const char* path = nullptr;          // PATH
  std::filesystem::path programDir;    // where tavori-devplatform is, beside this program
};

// The state directory: TAVORI_LOCAL_DIR, else ${XDG_STATE_HOME:-$HOME/.local/state}/tavori-local.
Result<std::filesystem::path> stateDirectory(const LocalEnvironment& env);

// nats-server on PATH, else `fallback` (/usr/sbin/nats-server, where Debian installs it).
Result<std::string> findNatsServer(const char* path, const std::string& fallback);

inline constexpr int kDefaultPort = 4222;
inline constexpr int kMostReplicas = 16;

struct StartOptions {
  int port = kDefaultPort;
  bool fresh = false;       // new identities, a new sign-in key and the shipped catalog
  bool signInPage = false;  // sign-ins wait for their page instead of being approved at once
  // More than one: the server runs JetStream, and the replicas share the catalog in its
  // key-value bucket. Whichever store the last run used holds the catalog: a start in the other
  // mode carries it over (the bucket seeded from the state file, or written to it).
  int replicas = 1;
};

// What start prints: where the platform is and the two lines that sign the client in.
Result<std::string> start(const LocalEnvironment& env, const StartOptions& options);

// Stops what start started; the state stays. Returns what to print.
Result<std::string> stop(const LocalEnvironment& env);

struct LocalStatus {
  std::filesystem::path stateDir;
  std::optional<std::string> natsUrl;  // none when not running
};
Result<LocalStatus> status(const LocalEnvironment& env);

}  // namespace tavori::devplatform
