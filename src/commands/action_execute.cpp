// action execute: runs one action of an action store with a JSON input, for the signed-in user,
// and prints the platform's answer as raw JSON.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "json/json.h"

namespace tavori::commands {

namespace {

void runActionExecute(cli::Command& command, const std::vector<std::string>&) {
  Result<std::string> inputText = command.getString("input-json");
  if (!inputText) cli::exitOnError(inputText.error());
  // The input is checked before the identity is read or anything is sent.
  if (Result<void> valid = json::validate(*inputText); !valid) cli::exitOnError(valid.error());
  // It travels as the user wrote it: their member order, duplicate keys and number spellings.
  channel::FlagsRepresentation flags =
      channel::MakeFlags({textFlag(command, "store-name"), textFlag(command, "action-name"),
                          channel::MakeFlag("input", json::raw(*inputText)), emailFlag()});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printRaw(resp);
}

}  // namespace

cli::Command actionExecuteCmd = cli::CommandSpec{
    .use = "execute",
    .aliases = {"exec", "run"},
    .shortHelp = "execute a single tavori action",
    .longHelp = "execute a single tavori action",
    .rule = cli::PositionalRule::None,
    .handler = runActionExecute,
    .flagSpecs =
        {{.name = "store-name",
          .shorthand = 's',
          .usage = "name of the action store in which the action is located",
          .required = true},
         {.name = "action-name", .shorthand = 'a', .usage = "name of the action", .required = true},
         {.name = "input-json", .shorthand = 'j', .usage = "json input for the action"}},
};

}  // namespace tavori::commands
