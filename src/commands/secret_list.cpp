// secret list: every secret of the organization, by name.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runSecretList(cli::Command& command, const std::vector<std::string>&) {
  channel::CliResponse resp = sendRequest(command, std::nullopt);
  printFormatted(resp);
}

}  // namespace

cli::Command secretListCmd = cli::CommandSpec{
    .use = "list",
    .shortHelp = "list existing secrets",
    .longHelp = "Get a complete list of all existing tavori secrets.",
    .rule = cli::PositionalRule::Any,
    .handler = runSecretList,
};

}  // namespace tavori::commands
