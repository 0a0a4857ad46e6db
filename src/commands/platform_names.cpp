/*
 * Turns a platform list reply into Tab candidates. platformNames returns a callback that loads the
 * session, sends the group's list request in whatever time remains, and hands the reply to
 * listedNames, which picks a reader by the reply's type. Every failure along the way becomes an
 * empty list, so a Tab press never shows an error.
 */
#include "commands/platform_names.h"

#include <algorithm>
#include <chrono>

#include "channel/channel.h"
#include "identity/identity.h"
#include "json/json.h"

namespace tavori::commands {

namespace {

// The member's text when it is a non-empty JSON string, else nothing.
std::string textMember(const json::Value& object, const std::string& key) {
  json::Value member = json::memberOrNull(object, key);
  return member.is_string() ? member.get<std::string>() : "";
}

// Items that are not strings are skipped, so one odd entry does not lose the rest.
std::vector<cli::Candidate> fromList(const json::Value& items) {
  std::vector<cli::Candidate> names;
  for (const json::Value& item : items) {
    if (item.is_string()) names.push_back({item.get<std::string>(), ""});
  }
  return names;
}

// With fields ["id", "name", "status"], the row {"id": "7", "name": "deploy", "status": "on"}
// gives "deploy" described by "7": the order of the fields decides which text describes it.
std::vector<cli::Candidate> fromColumns(const json::Value& rows, const json::Value& fields) {
  std::vector<std::string> columns;
  for (const json::Value& field : fields) {
    if (field.is_string()) columns.push_back(field.get<std::string>());
  }
  // Without this return, columns.front() below would read an empty vector.
  if (columns.empty()) return {};
  auto named = std::ranges::find(columns, "name");
  std::string nameColumn = named != columns.end() ? *named : columns.front();

  std::vector<cli::Candidate> names;
  for (const json::Value& row : rows) {
    if (!row.is_object()) continue;
    cli::Candidate candidate{textMember(row, nameColumn), ""};
    // A row with no usable name has nothing to complete to, so it is dropped.
    if (candidate.name.empty()) continue;
    for (const std::string& column : columns) {
      if (column == nameColumn) continue;
      candidate.description = textMember(row, column);
      if (!candidate.description.empty()) break;
    }
    names.push_back(std::move(candidate));
  }
  return names;
}

}  // namespace

std::vector<cli::Candidate> listedNames(const wire::CliResponse& reply) {
  bool isList = reply.type == "list";
  if (!isList && reply.type != "columns") return {};
  // The payload is JSON text inside the reply; text that does not parse as an array yields no
  // candidates.
  Result<json::Value> rows = json::parseAs(reply.response, json::Value::value_t::array, "array");
  if (!rows) return {};
  return isList ? fromList(*rows) : fromColumns(*rows, reply.fields);
}

// The lambda keeps the pointer, not a copy of the text, so `group` must outlive the returned
// callback; string literals do.
cli::Suggest platformNames(const char* group) {
  return [group](const cli::Command&) -> std::vector<cli::Candidate> {
    // The request's echo and the platform's message are not shown: nothing reaches the shell.
    // Reading the identity from the keyring, when it is kept there, is within the same bound.
    using Clock = std::chrono::steady_clock;
    // One deadline covers both steps: if loading the session takes 500 ms of the 2000, the request
    // gets about 1500.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCompletionBoundMs);
    identity::Session session = identity::loadSession(kCompletionBoundMs);
    int64_t left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast drops fractions, so less than a whole millisecond left also counts as none.
    if (left <= 0) return {};
    Result<wire::CliResponse> reply =
        channel::SendToNatsWithin(session, {}, group, "list", std::nullopt, left);
    return reply ? listedNames(*reply) : std::vector<cli::Candidate>{};
  };
}

}  // namespace tavori::commands
