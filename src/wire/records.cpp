#include "wire/records.h"

#include "json/fields.h"

namespace tavori::wire {

namespace {

constexpr const char* kMask = "[masked]";  // the same whatever the value's length

// Flags whose values are secrets: a secret's value, and an integration's configuration, which
// holds the integration's own credentials.
constexpr const char* kSecretFlags[] = {"secret-value", "integration-config"};

json::Ordered envelope(const CliCommand& command, bool masked) {
  json::Ordered flags = nullptr;
  if (command.flags) {
    flags = json::Ordered(*command.flags);
    for (const char* secret : kSecretFlags) {
      if (masked && flags.is_object() && flags.contains(secret)) flags[secret] = kMask;
    }
  }
  json::Ordered input = {
      {"command", command.command},          {"subcommand", command.subcommand},
      {"flags", std::move(flags)},           {"version", command.version},
      {"version_hash", command.versionHash}, {"auth_token", masked ? kMask : command.authToken}};
  return {{"workflow_id", "cli_request"}, {"slack_user", ""}, {"input", std::move(input)}};
}

json::Fields messageFields(CliResponseMessage& message) {
  return {{"error", json::textField(message.error)},
          {"success", json::boolField(message.success)},
          {"hint", json::textField(message.hint)},
          {"response", json::rawField(message.response)}};
}

// A null response stays "null": a payload, unlike an absent member, which leaves it empty.
json::Fields responseFields(CliResponse& response) {
  return {{"type", json::textField(response.type)},
          {"resource_name", json::textField(response.resourceName)},
          {"error", json::textField(response.error)},
          {"fields", json::arrayField(response.fields)},
          {"response", json::rawField(response.response)}};
}

}  // namespace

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
  CliResponseMessage message;
  // One stray byte in a stored name must not hide the whole reply: it reads as U+FFFD, and raw
  // members keep every other byte.
  TRY(json::readFields(json::replaceInvalidUtf8(payload), "CliResponseMessage",
                       messageFields(message)));
  return message;
}

Result<CliResponse> decodeResponse(std::string_view raw) {
  CliResponse response;
  TRY(json::readFields(raw, "CliResponse", responseFields(response)));
  return response;
}

}  // namespace tavori::wire
