// integration disable -n <type>: turns an integration off.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runIntegrationDisable(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation flags = channel::MakeFlags({textFlag(command, "integration-type")});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command integrationDisable = cli::CommandSpec{
    .use = "disable",
    .shortHelp = "disables a Tavori integration",
    .longHelp = "Disables a Tavori integration with the given name.",
    .rule = cli::PositionalRule::Any,
    .handler = runIntegrationDisable,
    .flagSpecs = {{.name = "integration-type",
                   .shorthand = 'n',
                   .usage = "the type of the integration to disable",
                   .required = true}},
};

}  // namespace tavori::commands
