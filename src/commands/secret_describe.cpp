// secret describe -n <secret>: the secret's details as the platform's raw JSON.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runSecretDescribe(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation flags = channel::MakeFlags({textFlag(command, "secret-name")});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printRaw(resp);
}

}  // namespace

cli::Command secretDescribeCmd = cli::CommandSpec{
    .use = "describe <secret>",
    .aliases = {"desc"},
    .shortHelp = "Describe a Tavori secret",
    .longHelp = "Given a Tavori secret name (or ID), get its details.",
    .rule = cli::PositionalRule::None,
    .handler = runSecretDescribe,
    .flagSpecs = {{.name = "secret-name",
                   .shorthand = 'n',
                   .usage = "the secret name (or ID) to describe",
                   .required = true}},
};

}  // namespace tavori::commands
