// integration enable -n <type> -c <config>: turns an integration on. The configuration is
// plain text to the client, sent as it was typed; the platform judges it.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runIntegrationEnable(const cli::Call& call) {
  wire::FlagsRepresentation flags =
      TRY_VALUE(textFlags(call.command, {"integration-type", "integration-config"}));

  return sendAndPrint(call, std::move(flags));
}

}  // namespace

cli::CommandSpec integrationEnable() {
  return {
      .use = "enable",
      .shortHelp = "enables a Tavori integration",
      .longHelp = "Enables a Tavori integration with the given name.",
      .rule = cli::PositionalRule::Any,
      .handler = runIntegrationEnable,
      .flagSpecs = {{.name = "integration-type",
                     .shorthand = 'n',
                     .usage = "the type of the integration to enable",
                     .required = true,
                     .suggest = platformNames("integration")},
                    {.name = "integration-config",
                     .shorthand = 'c',
                     .usage = "the configuration of the integration to enable",
                     .required = true}},
  };
}

}  // namespace tavori::commands
