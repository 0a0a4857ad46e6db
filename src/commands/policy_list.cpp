// policy list: every policy of the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runPolicyList(cli::Command& command, const std::vector<std::string>&) {
  channel::CliResponse resp = sendRequest(command, std::nullopt);
  printFormatted(resp);
}

}  // namespace

cli::Command policyListCmd = cli::CommandSpec{
    .use = "list",
    .shortHelp = "list existing policies",
    .longHelp = "Get a complete list of all existing tavori policies.",
    .rule = cli::PositionalRule::Any,
    .handler = runPolicyList,
};

}  // namespace tavori::commands
