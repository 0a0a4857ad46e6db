// integration list: the platform's internal integrations with their status.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runIntegrationList(cli::Command& command, const std::vector<std::string>&) {
  channel::CliResponse resp = sendRequest(command, std::nullopt);
  printFormatted(resp);
}

}  // namespace

cli::Command integrationList = cli::CommandSpec{
    .use = "list",
    .aliases = {"ls"},
    .shortHelp = "list all tavori internal integrations",
    .longHelp = "list all tavori internal integrations with their status",
    .rule = cli::PositionalRule::None,
    .handler = runIntegrationList,
};

}  // namespace tavori::commands
