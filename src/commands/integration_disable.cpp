// integration disable -n <type>: turns an integration off.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runIntegrationDisable(const cli::Call& call) {
  // The name must match the one declared in flagSpecs below, since the value is looked up by it. A
  // failed lookup returns here, before anything is sent.
  wire::FlagsRepresentation flags = TRY_VALUE(textFlags(call.command, {"integration-type"}));

  return sendAndPrint(call, std::move(flags));
}

}  // namespace

// Tab on -n sends the integration group's list request through platformNames. Positional words are
// accepted but go nowhere: only the flag enters the request.
cli::CommandSpec integrationDisable() {
  return {
      .use = "disable",
      .shortHelp = "disables a Tavori integration",
      .longHelp = "Disables a Tavori integration with the given name.",
      .rule = cli::PositionalRule::Any,
      .handler = runIntegrationDisable,
      .flagSpecs = {{.name = "integration-type",
                     .shorthand = 'n',
                     .usage = "the type of the integration to disable",
                     .required = true,
                     .suggest = platformNames("integration")}},
  };
}

}  // namespace tavori::commands
