// policy create: a new policy naming the workflows and actions it includes and the entities it
// allows. The lists are single texts that only the platform reads.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runPolicyCreate(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation policyName = textFlag(command, "policy-name");
  channel::FlagsRepresentation allowedEntities = textFlag(command, "allowed-entity");
  channel::FlagsRepresentation allowedWorkflows = textFlag(command, "workflow-ids");
  channel::FlagsRepresentation allowedActions = textFlag(command, "action-ids");
  channel::FlagsRepresentation flags =
      channel::MakeFlags({policyName, allowedEntities, allowedWorkflows, allowedActions});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command policyCreate = cli::CommandSpec{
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

}  // namespace tavori::commands
