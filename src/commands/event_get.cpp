// event get <event>: one event's trigger name, related workflows and webhook, as a two-column
// table of its own.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "json/json.h"
#include "render/table.h"

namespace tavori::commands {

namespace {

// The payload as an event object; null is an event without members.
Result<json::Value> decodeEvent(const std::string& payload) {
  Result<json::Value> event = json::parse(payload);
  if (!event) return event;
  if (event->is_null()) return json::Value::object();
  if (!event->is_object()) {
    return fail("json: cannot unmarshal " + std::string(json::kindOf(payload)) + " into object");
  }
  return event;
}

json::Value member(const json::Value& event, const char* key) {
  auto found = event.find(key);
  return found == event.end() ? json::Value() : *found;
}

Result<void> runEventGet(const cli::Call& call) {
  channel::FlagsRepresentation flags =
      channel::MakeFlags({channel::MakeFlag("event-name", call.args[0])});

  channel::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags)));

  json::Value event = TRY_VALUE(decodeEvent(resp.response));
  // A text shows bare and a list of texts as [a b]; any other value shows in its text form too.
  render::Table table(call.streams.out);
  table.header({"trigger name", member(event, "trigger_name")});
  table.row({"related workflows", member(event, "workflows")});
  table.row({"webhook", member(event, "webhook")});
  table.flush();
  return {};
}

}  // namespace

cli::CommandSpec eventGetCmd() {
  return {
      .use = "get",
      .shortHelp = "get event's data",
      .longHelp = "Get a tavori event's name, webhook and related workflows.",
      .rule = cli::PositionalRule::ExactlyOne,
      .handler = runEventGet,
  };
}

}  // namespace tavori::commands
