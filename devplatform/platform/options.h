#pragma once

// The command line of tavori-devplatform, declared with the client's command framework
// (src/cli): its help, errors and completion read like the client's.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "streams.h"

namespace tavori::devplatform::platform {

struct Options {
  std::string natsUrl;
  std::string credsPath;
  std::optional<std::string> scriptPath;  // none: every request is refused with "no script"
  std::optional<std::string> recordPath;

  // Local platform mode (--local, --data, --state or --kv): a catalog instead of a script.
  bool local = false;
  std::string dataPath;                       // the catalog to start from
  std::optional<std::string> statePath;       // where changes are kept across restarts
  std::optional<std::string> kvBucket;        // the JetStream key-value bucket kept in instead
  int kvReplicas = 1;                         // copies of the bucket, when it is created
  int workers = 1;                            // requests answered at once (with kvBucket)
  bool autoApprove = false;                   // sign-in completes without a page
  std::string signingKey;                     // empty: a fresh key per start
  std::optional<std::string> signingKeyFile;  // where the key is kept (created when missing)
  std::string userEmail = "developer@tavori.local";
  std::string userName = "Developer";
  int signInPort = 7380;  // of the sign-in page; 0: a free port
  // How long tavori-cli waits for a reply: requests that the local platform could not take
  // within it are dropped (serve.h).
  int clientWaitSeconds = 40;
};

// The environment variables that settings fall back on (null when unset).
struct Environment {
  const char* natsUrl = nullptr;     // NATS_URL
  const char* signingKey = nullptr;  // TAVORI_DEVPLATFORM_SIGNING_KEY
  const char* clientWait = nullptr;  // TAVORI_DEVPLATFORM_CLIENT_WAIT
};

// The catalog that --local starts from unless --data names another, found from the directory of
// the running executable: in a build directory, the source tree named by the marker file
// tavori-devplatform.source that the build writes beside the binary; once installed,
// <prefix>/share/tavori-devplatform/catalog.json beside <prefix>/bin.
std::filesystem::path shippedCatalogPath(const std::filesystem::path& executableDir);

// The exit status of a command line that the framework refused.
inline constexpr int kExitUsage = 2;

// Runs the command line (without the program name): the framework answers help and completion
// and shows a wrong command line's error with the usage (exit status kExitUsage); otherwise
// `run` gets the options, read and checked, and its status is returned.
int runCommandLine(const std::vector<std::string>& args, const Environment& env,
                   const std::filesystem::path& shippedCatalog,
                   const std::function<int(const Options&)>& run, Streams streams = {});

}  // namespace tavori::devplatform::platform
