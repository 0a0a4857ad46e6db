// workflow list: every workflow the platform holds for the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runList(const cli::Call& call) { return sendAndPrint(call, std::nullopt); }

}  // namespace

cli::CommandSpec listCmd() {
  return {
      .use = "list",
      .aliases = {"ls"},
      .shortHelp = "list existing workflows",
      .longHelp = "Get a complete list of all existing tavori workflows.",
      .rule = cli::PositionalRule::Any,
      .handler = runList,
  };
}

}  // namespace tavori::commands
