#pragma once

// The command line of tavori-devplatform.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "error.h"

namespace tavori::devplatform {

struct Options {
  std::string natsUrl;
  std::string credsPath;
  std::optional<std::string> scriptPath;  // none: every request is refused with "no script"
  std::optional<std::string> recordPath;

  // Local platform mode (--local, --data or --state): a catalog instead of a script.
  bool local = false;
  std::string dataPath;                       // the catalog to start from
  std::optional<std::string> statePath;       // where changes are kept across restarts
  bool autoApprove = false;                   // sign-in completes without a page
  std::string signingKey;                     // empty: a fresh key per start
  std::optional<std::string> signingKeyFile;  // where the key is kept (created when missing)
  std::string userEmail = "developer@tavori.local";
  std::string userName = "Developer";
  int signInPort = 7380;  // of the sign-in page; 0: a free port
};

struct CommandLine {
  bool help = false;
  Options options;
};

// The environment variables that settings fall back on (null when unset).
struct Environment {
  const char* natsUrl = nullptr;     // NATS_URL
  const char* signingKey = nullptr;  // TAVORI_DEVPLATFORM_SIGNING_KEY
};

// The catalog that --local starts from unless --data names another, found from the directory of
// the running executable: in a build directory, the source tree named by the marker file
// tavori-devplatform.source that the build writes beside the binary; once installed,
// <prefix>/share/tavori-devplatform/catalog.json beside <prefix>/bin.
std::filesystem::path shippedCatalogPath(const std::filesystem::path& executableDir);

// Parses the arguments after the program name. Options take their value as the next argument
// or after '='.
Result<CommandLine> parseCommandLine(std::span<const char* const> args, const Environment& env,
                                     const std::filesystem::path& shippedCatalog);

std::string usageText(const std::filesystem::path& shippedCatalog);

}  // namespace tavori::devplatform
