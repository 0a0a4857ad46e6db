#pragma once

// The command line of tavori-devplatform.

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
};

struct CommandLine {
  bool help = false;
  Options options;
};

// Parses the arguments after the program name. `envNatsUrl` is NATS_URL (null when unset).
// Options take their value as the next argument or after '='.
Result<CommandLine> parseCommandLine(std::span<const char* const> args, const char* envNatsUrl);

std::string usageText();

}  // namespace tavori::devplatform
