// action-store delete <store-name>: removes an action store from the platform.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runActionStoreDelete(cli::Command& command, const std::vector<std::string>& args) {
  channel::FlagsRepresentation flags =
      channel::MakeFlags({channel::MakeFlag("store-name", args[0])});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command actionStoreDeleteCmd = cli::CommandSpec{
    .use = "delete",
    .aliases = {"del", "rm"},
    .shortHelp = "delete an action store from tavori",
    .longHelp = "delete an action store from tavori <store-name>",
    .rule = cli::PositionalRule::ExactlyOne,
    .handler = runActionStoreDelete,
};

}  // namespace tavori::commands
