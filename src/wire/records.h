#pragma once

// The records of the request channel: the request envelope, the reply and its payload, and
// their JSON forms. No transport here: whatever reads a reply cannot send anything.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "json/json.h"
#include "version.h"

namespace tavori::wire {

// One request's flags, serialised with its members in key order.
using FlagsRepresentation = json::Value;

struct CliCommand {
  std::string command;
  std::string subcommand;
  std::optional<FlagsRepresentation> flags;  // none serialises as null
  std::string version = kVersion;
  std::string versionHash = kVersionHash;
  std::string authToken;
};

struct CliResponseMessage {
  std::string error;
  bool success = false;
  std::string response;  // exact raw JSON; empty when the member is absent
  std::string hint;
};

struct CliResponse {
  std::string response;  // exact raw JSON; empty when the member is absent
  std::string type;
  json::Value fields = json::Value::array();
  std::string resourceName;
  std::string error;
};

FlagsRepresentation MakeFlag(const std::string& key, json::Value value);
FlagsRepresentation MakeFlags(std::initializer_list<FlagsRepresentation> maps);

// The request envelope as sent, and as echoed with the token and secret values masked.
std::string serializeRequest(const CliCommand& command);
std::string maskedRequest(const CliCommand& command);

Result<CliResponseMessage> decodeResponseMessage(std::string_view payload);
Result<CliResponse> decodeResponse(std::string_view raw);

}  // namespace tavori::wire
