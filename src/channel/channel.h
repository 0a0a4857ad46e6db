#pragma once

// The request channel: one command sent to the platform as a NATS request, one reply decoded.

#include <nats/nats.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "json/json.h"

namespace tavori::channel {

inline constexpr const char* kVersion = "0.8.0";
inline constexpr int64_t kReplyTimeoutMs = 40'000;
inline constexpr int64_t kConnectTimeoutMs = 35'000;

// One request's flags, serialised with its members in key order.
using FlagsRepresentation = json::Value;

struct CliCommand {
  std::string command;
  std::string subcommand;
  std::optional<FlagsRepresentation> flags;  // none serialises as null
  std::string version = kVersion;
  std::string versionHash = "n/a";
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

// The server URL: NATS_URL as read at start-up, or the built-in default when unset or empty.
const std::string& natsUrl();
std::string natsUrlFrom(const char* environmentValue);

FlagsRepresentation MakeFlag(const std::string& key, json::Value value);
FlagsRepresentation MakeFlags(std::initializer_list<FlagsRepresentation> maps);

// The request envelope as sent, and as echoed with the token and secret values masked.
std::string serializeRequest(const CliCommand& command);
std::string maskedRequest(const CliCommand& command);

Result<CliResponseMessage> decodeResponseMessage(std::string_view payload);
Result<CliResponse> decodeResponse(std::string_view raw);

Result<natsConnection*> GetNats(const std::string& credsPath);
Result<CliResponseMessage> WrapRequestForTavori(natsConnection* connection, CliCommand command,
                                                int64_t timeoutMs);
Result<CliResponse> SendToNatsWithTimeout(const std::string& command,
                                          const std::string& subcommand,
                                          std::optional<FlagsRepresentation> flags,
                                          int64_t timeoutMs);
Result<CliResponse> SendToNats(const std::string& command, const std::string& subcommand,
                               std::optional<FlagsRepresentation> flags);
Result<std::string> WaitForInboxMessage(const std::string& subject, int64_t timeoutMs);

}  // namespace tavori::channel
