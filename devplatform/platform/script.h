#pragma once

// The replies that scripted mode gives, in the order requests arrive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tavori::devplatform::platform {

// A message delivered once somebody subscribes to its subject.
struct Publication {
  std::string subject;
  std::string payload;
  int64_t timeoutMs = 20000;
  int64_t delayMs = 0;  // waited before the first try, as a slow sign-in takes its time
};

struct ScriptEntry {
  std::optional<std::string> reply;  // exact reply payload; none: never answer
  int64_t delayMs = 0;
  std::optional<Publication> publish;  // after the reply
};

class Script {
 public:
  // Without a script every request is refused.
  Script();
  explicit Script(std::vector<ScriptEntry> entries) : entries_(std::move(entries)) {}

  // The entry for the next request; the last entry repeats once the others are used up.
  const ScriptEntry& next();

 private:
  std::vector<ScriptEntry> entries_;
  size_t used_ = 0;
};

// Parses {"replies": [entry, ...]}; the program's --help describes the entries.
Result<Script> parseScript(std::string_view text);
Result<Script> loadScript(const std::string& path);

}  // namespace tavori::devplatform::platform
