// policy list: every policy of the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runPolicyList(const cli::Call& call) {
  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::nullopt));
  return printFormatted(call, resp);
}

}  // namespace

cli::CommandSpec policyListCmd() {
  return {
      .use = "list",
      .shortHelp = "list existing policies",
      .longHelp = "Get a complete list of all existing tavori policies.",
      .rule = cli::PositionalRule::Any,
      .handler = runPolicyList,
  };
}

}  // namespace tavori::commands
