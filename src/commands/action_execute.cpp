// action execute: runs one action of an action store with a JSON input, for the signed-in user,
// and prints the platform's answer as raw JSON.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"
#include "json/json.h"

namespace tavori::commands {

namespace {

Result<void> runActionExecute(const cli::Call& call) {
  std::string inputText = TRY_VALUE(call.command.getString("input-json"));
  // The input is checked before the identity is read or anything is sent.
  TRY(json::validate(inputText));
  wire::FlagsRepresentation names =
      TRY_VALUE(textFlags(call.command, {"store-name", "action-name"}));
  identity::Session session = identity::loadSession();
  wire::FlagsRepresentation email = TRY_VALUE(emailFlag(session));
  // It travels as the user wrote it: their member order, duplicate keys and number spellings.
  wire::FlagsRepresentation flags =
      wire::MakeFlags({names, wire::MakeFlag("input", json::raw(inputText)), email});

  wire::CliResponse resp = TRY_VALUE(sendRequest(call, session, std::move(flags)));

  printRaw(call, resp);
  return {};
}

}  // namespace

cli::CommandSpec actionExecuteCmd() {
  return {
      .use = "execute",
      .aliases = {"exec", "run"},
      .shortHelp = "execute a single tavori action",
      .longHelp = "execute a single tavori action",
      .rule = cli::PositionalRule::None,
      .handler = runActionExecute,
      .flagSpecs = {{.name = "store-name",
                     .shorthand = 's',
                     .usage = "name of the action store in which the action is located",
                     .required = true,
                     .suggest = platformNames("action-store")},
                    {.name = "action-name",
                     .shorthand = 'a',
                     .usage = "name of the action",
                     .required = true},
                    {.name = "input-json", .shorthand = 'j', .usage = "json input for the action"}},
  };
}

}  // namespace tavori::commands
