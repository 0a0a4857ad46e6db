// policy create: a new policy naming the workflows and actions it includes and the entities it
// allows. The lists are single texts that only the platform reads.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runPolicyCreate(const cli::Call& call) {
  wire::FlagsRepresentation flags = TRY_VALUE(
      textFlags(call.command, {"policy-name", "allowed-entity", "workflow-ids", "action-ids"}));

  return sendAndPrint(call, std::move(flags));
}

}  // namespace

cli::CommandSpec policyCreate() {
  return {
      .use = "create",
      .shortHelp = "creates a new Tavori policy",
      .longHelp = "Creates a Tavori policy with the given name and description.",
      .rule = cli::PositionalRule::Any,
      .handler = runPolicyCreate,
      .flagSpecs = {{.name = "policy-name",
                     .shorthand = 'n',
                     .usage = "the name of the policy to create",
                     .required = true},
                    {.name = "workflow-ids",
                     .shorthand = 'w',
                     .usage = "the workflow ids to include in the policy"},
                    {.name = "action-ids",
                     .shorthand = 'a',
                     .usage = "the action ids to include in the policy"},
                    {.name = "allowed-entity",
                     .shorthand = 'e',
                     .usage = "Comma-separated list of allowed entities to include in the policy - "
                              "could be a user, group, or service account",
                     .required = true}},
  };
}

}  // namespace tavori::commands
