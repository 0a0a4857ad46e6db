// event list: the names of every event of the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runEventList(cli::Command& command, const std::vector<std::string>&) {
  channel::CliResponse resp = sendRequest(command, std::nullopt);
  printFormatted(resp);
}

}  // namespace

cli::Command eventListCmd = cli::CommandSpec{
    .use = "list",
    .aliases = {"ls"},
    .shortHelp = "list existing events",
    .longHelp = "Get a complete list of all existing tavori event names.",
    .rule = cli::PositionalRule::None,
    .handler = runEventList,
};

}  // namespace tavori::commands
