// policy delete -p <policy>: removes a policy; the name travels as a flag, never as an argument.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runPolicyDelete(const cli::Call& call) {
  wire::FlagsRepresentation flags = TRY_VALUE(textFlags(call.command, {"policy-name"}));

  return sendAndPrint(call, std::move(flags));
}

}  // namespace

cli::CommandSpec policyDeleteCmd() {
  return {
      .use = "delete <policy>",
      .aliases = {"del"},
      .shortHelp = "deletes an existing Tavori policy",
      .longHelp = "Delete a given Tavori policy",
      .rule = cli::PositionalRule::None,
      .handler = runPolicyDelete,
      .flagSpecs = {{.name = "policy-name",
                     .shorthand = 'p',
                     .usage = "the policy name (or ID) to delete",
                     .suggest = platformNames("policy")}},
  };
}

}  // namespace tavori::commands
