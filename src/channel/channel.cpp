#include "channel/channel.h"

#include <cstdio>
#include <cstdlib>

#include "channel/connect.h"
#include "channel/nats_errors.h"
#include "identity/identity.h"

#ifndef TAVORI_DEFAULT_NATS_URL
#define TAVORI_DEFAULT_NATS_URL "nats://127.0.0.1:4222"
#endif

namespace tavori::channel {

namespace {

constexpr const char* kConnectionName = "conversations-manager";
constexpr const char* kDefaultOrganization = "tavori";
constexpr const char* kMask = "[masked]";  // the same whatever the value's length

bool debugEcho() {
  const char* value = std::getenv("TAVORI_DEBUG");
  return value != nullptr && std::string_view(value) == "1";
}

void printLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

json::Ordered envelope(const CliCommand& command, bool masked) {
  json::Ordered flags = nullptr;
  if (command.flags) {
    flags = json::Ordered(*command.flags);
    if (masked && flags.is_object() && flags.contains("secret-value")) flags["secret-value"] = kMask;
  }
  json::Ordered input = {{"command", command.command},
                         {"subcommand", command.subcommand},
                         {"flags", std::move(flags)},
                         {"version", command.version},
                         {"version_hash", command.versionHash},
                         {"auth_token", masked ? kMask : command.authToken}};
  return {{"workflow_id", "cli_request"}, {"slack_user", ""}, {"input", std::move(input)}};
}

template <typename T>
Result<void> assign(Result<T> value, T& field) {
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// A subject the server will route: dot-separated tokens, none empty, without white space or
// wildcards. The client library would send anything, and a bad one could only time out.
bool isValidPublishSubject(std::string_view subject) {
  if (subject.empty() || subject.front() == '.' || subject.back() == '.') return false;
  if (subject.find("..") != std::string_view::npos) return false;
  return subject.find_first_of(" \t\r\n*>") == std::string_view::npos;
}

std::string organization() {
  Result<std::string> organization = identity::GetOrganizationFromStoredToken();
  return organization && !organization->empty() ? *organization : kDefaultOrganization;
}

}  // namespace

std::string natsUrlFrom(const char* environmentValue) {
  if (environmentValue == nullptr || *environmentValue == '\0') return TAVORI_DEFAULT_NATS_URL;
  return environmentValue;
}

const std::string& natsUrl() {
  static const std::string url = natsUrlFrom(std::getenv("NATS_URL"));
  return url;
}

FlagsRepresentation MakeFlag(const std::string& key, json::Value value) {
  FlagsRepresentation flag = FlagsRepresentation::object();
  flag[key] = std::move(value);
  return flag;
}

FlagsRepresentation MakeFlags(std::initializer_list<FlagsRepresentation> maps) {
  FlagsRepresentation merged = FlagsRepresentation::object();
  for (const FlagsRepresentation& map : maps) {
    for (const auto& [key, value] : map.items()) merged[key] = value;  // a later map wins
  }
  return merged;
}

std::string serializeRequest(const CliCommand& command) {
  return json::dump(envelope(command, false));
}

std::string maskedRequest(const CliCommand& command) { return json::dump(envelope(command, true)); }

// Members are matched by key, unknown ones ignored, null or absent ones left empty; a member
// of the wrong type fails the whole decoding.
Result<CliResponseMessage> decodeResponseMessage(std::string_view payload) {
  // One stray byte in a stored name must not hide the whole reply: it reads as U+FFFD, and raw
  // members keep every other byte.
  auto members = json::objectMembers(json::replaceInvalidUtf8(payload), "CliResponseMessage");
  if (!members) return std::unexpected(members.error());
  CliResponseMessage message;
  for (const auto& [key, raw] : *members) {
    Result<void> read;
    if (key == "error") {
      read = assign(json::readString(raw, key), message.error);
    } else if (key == "success") {
      read = assign(json::readBool(raw, key), message.success);
    } else if (key == "hint") {
      read = assign(json::readString(raw, key), message.hint);
    } else if (key == "response") {
      message.response = raw;
    }
    if (!read) return std::unexpected(read.error());
  }
  return message;
}

Result<CliResponse> decodeResponse(std::string_view raw) {
  auto members = json::objectMembers(raw, "CliResponse");
  if (!members) return std::unexpected(members.error());
  CliResponse response;
  for (const auto& [key, value] : *members) {
    Result<void> read;
    if (key == "type") {
      read = assign(json::readString(value, key), response.type);
    } else if (key == "resource_name") {
      read = assign(json::readString(value, key), response.resourceName);
    } else if (key == "error") {
      read = assign(json::readString(value, key), response.error);
    } else if (key == "fields") {
      read = assign(json::readArray(value, key), response.fields);
    } else if (key == "response") {
      response.response = value;  // null stays "null": a payload, unlike an absent member
    }
    if (!read) return std::unexpected(read.error());
  }
  return response;
}

Result<natsConnection*> GetNats(const std::string& credsPath) {
  std::string path = credsPath;
  if (path.empty()) {
    Result<std::string> tokenFile = identity::getTokenFilename();
    if (!tokenFile) return fail("error getting nats token file: " + tokenFile.error().message);
    path = *tokenFile;
  }
  if (!identity::isFile(path)) {
    return fail("could not connect. please authenticate with:\n\ntavori-cli auth");
  }
  Result<natsConnection*> connection =
      connect({.url = natsUrl(), .credsPath = path, .name = kConnectionName,
               .timeoutMs = kConnectTimeoutMs});
  if (!connection) return fail("error connecting to nats: " + connection.error().message);
  return connection;
}

Result<CliResponseMessage> WrapRequestForTavori(natsConnection* connection, CliCommand command,
                                                int64_t timeoutMs) {
  Result<std::string> token = identity::GetSavedToken();
  command.authToken = token ? *token : "";  // without a token the request still goes out
  std::string request = serializeRequest(command);
  if (debugEcho()) printLine(maskedRequest(command));

  std::string subject = organization() + ".temporal/starter";
  natsMsg* reply = nullptr;
  natsStatus status = NATS_INVALID_SUBJECT;
  if (isValidPublishSubject(subject)) {
    status = natsConnection_Request(&reply, connection, subject.c_str(), request.data(),
                                    static_cast<int>(request.size()), timeoutMs);
  }
  if (status != NATS_OK) {
    return fail("error sending request [" + maskedRequest(command) + "]: " + natsErrorText(status));
  }
  std::string payload(natsMsg_GetData(reply), static_cast<size_t>(natsMsg_GetDataLength(reply)));
  natsMsg_Destroy(reply);
  if (debugEcho()) printLine(payload);

  Result<CliResponseMessage> message = decodeResponseMessage(payload);
  if (!message) {
    return fail("error unmarshalling response [" + payload + "]: " + message.error().message);
  }
  if (!message->success) return fail("tavori Error: " + message->error);
  return message;
}

Result<CliResponse> SendToNatsWithTimeout(const std::string& command,
                                          const std::string& subcommand,
                                          std::optional<FlagsRepresentation> flags,
                                          int64_t timeoutMs) {
  Result<natsConnection*> connection = GetNats("");
  if (!connection) return std::unexpected(connection.error());
  CliCommand request;
  request.command = command;
  request.subcommand = subcommand;
  request.flags = std::move(flags);
  Result<CliResponseMessage> message = WrapRequestForTavori(*connection, request, timeoutMs);
  if (!message) return std::unexpected(message.error());
  Result<CliResponse> response = decodeResponse(message->response);
  if (!response) return std::unexpected(response.error());
  // The platform's message is shown, and the reply is still rendered.
  if (!response->error.empty()) printLine(response->error);
  return response;
}

Result<CliResponse> SendToNats(const std::string& command, const std::string& subcommand,
                               std::optional<FlagsRepresentation> flags) {
  return SendToNatsWithTimeout(command, subcommand, std::move(flags), kReplyTimeoutMs);
}

Result<std::string> WaitForInboxMessage(const std::string& subject, int64_t timeoutMs) {
  Result<natsConnection*> connection = GetNats("");
  if (!connection) return std::unexpected(connection.error());
  natsSubscription* subscription = nullptr;
  natsStatus status = natsConnection_SubscribeSync(&subscription, *connection, subject.c_str());
  if (status == NATS_OK) status = natsSubscription_AutoUnsubscribe(subscription, 1);
  natsMsg* message = nullptr;
  if (status == NATS_OK) status = natsSubscription_NextMsg(&message, subscription, timeoutMs);
  if (status != NATS_OK) return fail(natsErrorText(status));
  std::string payload(natsMsg_GetData(message),
                      static_cast<size_t>(natsMsg_GetDataLength(message)));
  natsMsg_Destroy(message);
  return payload;
}

}  // namespace tavori::channel
