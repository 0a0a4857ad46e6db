// secret list: every secret of the organization, by name.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runSecretList(const cli::Call& call) { return sendAndPrint(call, std::nullopt); }

}  // namespace

cli::CommandSpec secretListCmd() {
  return {
      .use = "list",
      .shortHelp = "list existing secrets",
      .longHelp = "Get a complete list of all existing tavori secrets.",
      .rule = cli::PositionalRule::Any,
      .handler = runSecretList,
  };
}

}  // namespace tavori::commands
