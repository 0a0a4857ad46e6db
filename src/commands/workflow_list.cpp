// workflow list: every workflow the platform holds for the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runList(cli::Command& command, const std::vector<std::string>&) {
  channel::CliResponse resp = sendRequest(command, std::nullopt);
  printFormatted(resp);
}

}  // namespace

cli::Command listCmd = cli::CommandSpec{
    .use = "list",
    .aliases = {"ls"},
    .shortHelp = "list existing workflows",
    .longHelp = "Get a complete list of all existing tavori workflows.",
    .rule = cli::PositionalRule::Any,
    .handler = runList,
};

}  // namespace tavori::commands
