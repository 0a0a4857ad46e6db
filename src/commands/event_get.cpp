// event get <event>: one event's trigger name, related workflows and webhook, as a two-column
// table of its own.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"
#include "json/json.h"
#include "render/table.h"

namespace tavori::commands {

namespace {

Result<void> runEventGet(const cli::Call& call) {
  wire::FlagsRepresentation flags = wire::MakeFlags({wire::MakeFlag("event-name", call.args[0])});

  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags)));

  // null is an event without members
  json::Value event =
      TRY_VALUE(json::parseAs(resp.response, json::Value::value_t::object, "object"));
  if (call.streams.jsonOutput()) {
    printDocument(call, resp.response, "{}");
    return {};
  }
  // A text shows bare and a list of texts as [a b]; any other value shows in its text form too.
  render::Table table(call.streams.out, call.streams.colourOut);
  table.header({"trigger name", json::memberOrNull(event, "trigger_name")});
  table.row({"related workflows", json::memberOrNull(event, "workflows")});
  table.row({"webhook", json::memberOrNull(event, "webhook")});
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
      .suggestArgs = platformNames("event"),
  };
}

}  // namespace tavori::commands
