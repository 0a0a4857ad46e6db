// secret delete -n <secret>: removes a secret from the platform.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runSecretDelete(const cli::Call& call) {
  // Only the name is sent; no lookup comes first, so whether such a secret exists is for the
  // platform to answer.
  wire::FlagsRepresentation flags = TRY_VALUE(textFlags(call.command, {"secret-name"}));

  return sendAndPrint(call, std::move(flags));
}

}  // namespace

// The flag is required, so the request names a secret. Tab offers names from the secret group's
// list request, and stays silent when that request fails.
cli::CommandSpec secretDelete() {
  return {
      .use = "delete",
      .shortHelp = "deletes an existing Tavori secret",
      .longHelp = "Deletes an existing Tavori secret with the given name.",
      .rule = cli::PositionalRule::Any,
      .handler = runSecretDelete,
      .flagSpecs = {{.name = "secret-name",
                     .shorthand = 'n',
                     .usage = "the name of the secret to delete",
                     .required = true,
                     .suggest = platformNames("secret")}},
  };
}

}  // namespace tavori::commands
