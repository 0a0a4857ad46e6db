// policy delete -p <policy>: removes a policy; the name travels as a flag, never as an argument.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runPolicyDelete(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation flags = channel::MakeFlags({textFlag(command, "policy-name")});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command policyDeleteCmd = cli::CommandSpec{
    .use = "delete <policy>",
    .aliases = {"del"},
    .shortHelp = "deletes an existing Tavori policy",
    .longHelp = "Delete a given Tavori policy",
    .rule = cli::PositionalRule::None,
    .handler = runPolicyDelete,
    .flagSpecs = {{.name = "policy-name",
                   .shorthand = 'p',
                   .usage = "the policy name (or ID) to delete"}},
};

}  // namespace tavori::commands
