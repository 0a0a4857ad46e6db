// secret describe -n <secret>: the secret's details as the platform's raw JSON.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runSecretDescribe(const cli::Call& call) {
  // Read by its long name, whichever form was typed, -n or --secret-name; that name is also the
  // key in the request.
  wire::FlagsRepresentation flags = TRY_VALUE(textFlags(call.command, {"secret-name"}));

  // The reply is kept here rather than passed to sendAndPrint, which would render it by its type.
  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags)));

  // Prints the payload as it came, or compacted on one line in JSON output.
  printRaw(call, resp);
  return {};
}

}  // namespace

cli::CommandSpec secretDescribeCmd() {
  return {
      .use = "describe <secret>",
      .aliases = {"desc"},
      .shortHelp = "Describe a Tavori secret",
      .longHelp = "Given a Tavori secret name (or ID), get its details.",
      .rule = cli::PositionalRule::None,
      .handler = runSecretDescribe,
      .flagSpecs = {{.name = "secret-name",
                     .shorthand = 'n',
                     .usage = "the secret name (or ID) to describe",
                     .required = true,
                     .suggest = platformNames("secret")}},
  };
}

}  // namespace tavori::commands
