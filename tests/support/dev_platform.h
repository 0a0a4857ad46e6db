#pragma once

// tavori-devplatform for the tests: in scripted mode a peer that answers requests with the
// script's bytes and records every request it receives; in any mode, started until it listens.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "process.h"
#include "temp_files.h"

namespace tavori::rig {

// How long tavori-devplatform may take to be ready, or to refuse to start: longer than it waits
// itself for a cluster's JetStream that is still electing its leaders (20 s).
inline constexpr std::chrono::seconds kStartLimit{30};

struct RecordedRequest {
  std::string subject;
  std::string payload;  // exact bytes

  bool operator==(const RecordedRequest&) const = default;
};

// Shows a request in a failed expectation: its subject and its payload, quoted and escaped.
void PrintTo(const RecordedRequest& request, std::ostream* os);

class DevPlatform {
 public:
  // Starts it against the server at `natsUrl` with the script {"replies": [...]} (null: no
  // script) and waits (at most 10 s) until it listens. `env` adds to its environment.
  static Result<DevPlatform> start(const std::string& natsUrl, const nlohmann::json& script,
                                   const Environment& env = {});
  // The same with the script file's text as given, valid or not.
  static Result<DevPlatform> startWithScriptText(const std::string& natsUrl,
                                                 std::string_view scriptText,
                                                 const Environment& env = {});

  // The requests received so far, in arrival order. Each is recorded before it is answered.
  std::vector<RecordedRequest> requests() const;

  // What it wrote on standard error.
  std::string log() const { return readFile(dir_.path() / "devplatform.log").value_or(""); }

  // Stops it (SIGTERM, bounded wait, then SIGKILL) and returns its exit status. The
  // destructor does it too.
  int stop() { return process_.stop(); }

 private:
  static Result<DevPlatform> launch(const std::string& natsUrl, TempDir dir,
                                    std::vector<std::string> extraArgs, const Environment& env);
  DevPlatform(TempDir dir, Process process) : dir_(std::move(dir)), process_(std::move(process)) {}

  TempDir dir_;  // script, record and log; outlives the process
  Process process_;
};

// tavori-devplatform connecting to the server at `natsUrl` with the test identity, followed by
// `args`. The child's environment is PATH and the sanitizers' settings, and then `env`.
Command devPlatformCommand(const std::string& natsUrl, const std::vector<std::string>& args,
                           const Environment& env = {});

// Starts the devplatform `command`, its standard error appended to `log`, and waits (at most
// kStartLimit) until it prints "ready". One that does not is stopped and its log returned in the
// error.
Result<Process> startUntilReady(const Command& command, const std::filesystem::path& log);

// The same in two steps, so that several can start at once: started (from the test's own
// thread: a child ends with the thread that started it), then waited for.
Result<Process> startDevPlatform(const Command& command, const std::filesystem::path& log);
Result<void> waitUntilReady(Process& process, const std::filesystem::path& log);

// Script building: {"replies": [entries...]}, and an entry replying with exactly `payload`.
nlohmann::json script(std::vector<nlohmann::json> entries);
nlohmann::json reply(std::string_view payload);

// The payload of a successful reply carrying `cliResponse` (JSON text) as its "response".
std::string okReply(const std::string& cliResponse);

// The sign-in address and the subject of the token that a scripted platform hands out.
inline const std::string kSignInUrl = "http://127.0.0.1:8321/sign-in?session=7f3a";
inline const std::string kSignInInbox = "sign-in.7f3a";

// The reply to auth's get_url request: that address and that subject.
std::string signInUrlReply();

// That reply, then `token` delivered on the subject as soon as somebody listens there (after
// `delayMs`, as a sign-in that waits for its page).
nlohmann::json signInScript(const std::string& token, int64_t delayMs = 0);

}  // namespace tavori::rig
