// policy list: every policy of the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

// There is nothing to select by, so the request carries no flags map.
Result<void> runPolicyList(const cli::Call& call) { return sendAndPrint(call, std::nullopt); }

}  // namespace

cli::CommandSpec policyListCmd() {
  // PositionalRule::Any accepts extra words after "list"; the handler never looks at them.
  return {
      .use = "list",
      .shortHelp = "list existing policies",
      .longHelp = "Get a complete list of all existing tavori policies.",
      .rule = cli::PositionalRule::Any,
      .handler = runPolicyList,
  };
}

}  // namespace tavori::commands
