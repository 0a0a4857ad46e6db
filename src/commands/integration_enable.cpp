// integration enable -n <type> -c <config>: turns an integration on. The configuration is
// plain text to the client, sent as it was typed; the platform judges it.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runIntegrationEnable(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation integrationName = textFlag(command, "integration-type");
  channel::FlagsRepresentation integrationConfig = textFlag(command, "integration-config");
  channel::FlagsRepresentation flags = channel::MakeFlags({integrationName, integrationConfig});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command integrationEnable = cli::CommandSpec{
    .use = "enable",
    .shortHelp = "enables a Tavori integration",
    .longHelp = "Enables a Tavori integration with the given name.",
    .rule = cli::PositionalRule::Any,
    .handler = runIntegrationEnable,
    .flagSpecs = {{.name = "integration-type",
                   .shorthand = 'n',
                   .usage = "the type of the integration to enable",
                   .required = true},
                  {.name = "integration-config",
                   .shorthand = 'c',
                   .usage = "the configuration of the integration to enable",
                   .required = true}},
};

}  // namespace tavori::commands
