#pragma once

// tavori-local: a user's own local platform, run in the background. `start` makes the user's
// NATS identities when they are missing, writes a nats-server configuration that trusts exactly
// them, starts nats-server on 127.0.0.1 and tavori-devplatform on the shipped catalog (its
// state kept), or several replicas of it on a JetStream bucket, and waits until a request is
// answered; `stop` ends them all. Everything lives in one
// owner-only state directory.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error.h"

namespace tavori::devplatform::local {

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

// The client's profile for the local platform: its own sign-in, bound to the local server, so
// that the user's other sign-ins are never touched.
inline constexpr const char* kLocalProfile = "local";

// What start prints: where the platform is, where its catalog is kept, and the two lines that
// sign the client in, under the local profile.
struct Started {
  std::string platform;     // its address, the catalog it started from, its state directory
  std::string catalogKept;  // where the catalog is kept and how to start afresh
  std::string signIn;       // how to sign the client in, the two lines to paste last
};
Result<Started> start(const LocalEnvironment& env, const StartOptions& options);

// Stops what start started; the state stays. Returns what to print.
Result<std::string> stop(const LocalEnvironment& env);

// Each part of the platform is checked by its pid and by an answer: the server by a
// connection, each replica by a request on its own subject (the platform's subject with one
// replica), all asked at once and each awaited for a second at most.
inline constexpr std::chrono::seconds kAnswerLimit{1};

enum class PlatformState {
  Running,     // the server and every replica answer
  Degraded,    // the server answers, and some replicas do but not all
  NotRunning,  // nothing answers requests
};

struct ProgramStatus {
  std::optional<pid_t> pid;  // while its process runs
  bool answers = false;
  std::filesystem::path log;
};

struct CatalogPlace {
  std::string store;           // "state.json" or "bucket"
  std::filesystem::path path;  // the state file, or the JetStream store that holds the bucket
};

struct LocalStatus {
  PlatformState state = PlatformState::NotRunning;
  std::filesystem::path stateDir;
  std::optional<std::string> natsUrl;   // the server's, while it runs
  int port = 0;                         // the server's, while it runs
  std::optional<ProgramStatus> server;  // none when no start left it running
  std::vector<ProgramStatus> replicas;  // those that the last start started, replica 1 first
  std::optional<CatalogPlace> catalog;  // none before the first start
  int replicasAnswering() const;
};
Result<LocalStatus> status(const LocalEnvironment& env);

}  // namespace tavori::devplatform::local
