// action-store list: every action store of the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runActionStoreList(cli::Command& command, const std::vector<std::string>&) {
  channel::CliResponse resp = sendRequest(command, std::nullopt);
  printFormatted(resp);
}

}  // namespace

cli::Command actionStoreListCmd = cli::CommandSpec{
    .use = "list",
    .aliases = {"ls"},
    .shortHelp = "list all tavori action stores",
    .longHelp = "list all tavori action stores",
    .rule = cli::PositionalRule::None,
    .handler = runActionStoreList,
};

}  // namespace tavori::commands
