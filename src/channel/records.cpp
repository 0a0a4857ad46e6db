#include "channel/records.h"

namespace tavori::channel {

namespace {

constexpr const char* kMask = "[masked]";  // the same whatever the value's length

json::Ordered envelope(const CliCommand& command, bool masked) {
  json::Ordered flags = nullptr;
  if (command.flags) {
    flags = json::Ordered(*command.flags);
    if (masked && flags.is_object() && flags.contains("secret-value"))
      flags["secret-value"] = kMask;
  }
  json::Ordered input = {
      {"command", command.command},          {"subcommand", command.subcommand},
      {"flags", std::move(flags)},           {"version", command.version},
      {"version_hash", command.versionHash}, {"auth_token", masked ? kMask : command.authToken}};
  return {{"workflow_id", "cli_request"}, {"slack_user", ""}, {"input", std::move(input)}};
}

template <typename T>
Result<void> assign(Result<T> value, T& field) {
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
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

}  // namespace tavori::channel
