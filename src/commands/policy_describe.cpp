// policy describe -p <policy>: the policy's details as the platform's raw JSON.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runPolicyDescribe(const cli::Call& call) {
  // The map holds the single key "policy-name", the same spelling as the flag declared below.
  wire::FlagsRepresentation flags = TRY_VALUE(textFlags(call.command, {"policy-name"}));

  // sendRequest is used instead of sendAndPrint because the reply must not be rendered by its
  // type. A failure returns here with nothing printed by this handler.
  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags)));

  // printRaw reports no error, so once a reply has arrived the command succeeds.
  printRaw(call, resp);
  return {};
}

}  // namespace

cli::CommandSpec policyDescribeCmd() {
  return {
      .use = "describe <policy>",
      .aliases = {"desc"},
      .shortHelp = "Describe a Tavori policy",
      .longHelp = "Given a Tavori policy name (or ID), get its details.",
      .rule = cli::PositionalRule::None,
      .handler = runPolicyDescribe,
      .flagSpecs = {{.name = "policy-name",
                     .shorthand = 'p',
                     .usage = "the policy name (or ID) to describe",
                     .suggest = platformNames("policy")}},
  };
}

}  // namespace tavori::commands
