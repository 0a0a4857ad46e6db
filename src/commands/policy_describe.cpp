// policy describe -p <policy>: the policy's details as the platform's raw JSON.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runPolicyDescribe(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation flags = channel::MakeFlags({textFlag(command, "policy-name")});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printRaw(resp);
}

}  // namespace

cli::Command policyDescribeCmd = cli::CommandSpec{
    .use = "describe <policy>",
    .aliases = {"desc"},
    .shortHelp = "Describe a Tavori policy",
    .longHelp = "Given a Tavori policy name (or ID), get its details.",
    .rule = cli::PositionalRule::None,
    .handler = runPolicyDescribe,
    .flagSpecs = {{.name = "policy-name",
                   .shorthand = 'p',
                   .usage = "the policy name (or ID) to describe"}},
};

}  // namespace tavori::commands
