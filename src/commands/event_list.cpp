// event list: the names of every event of the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runEventList(const cli::Call& call) { return sendAndPrint(call, std::nullopt); }

}  // namespace

cli::CommandSpec eventListCmd() {
  return {
      .use = "list",
      .aliases = {"ls"},
      .shortHelp = "list existing events",
      .longHelp = "Get a complete list of all existing tavori event names.",
      .rule = cli::PositionalRule::None,
      .handler = runEventList,
  };
}

}  // namespace tavori::commands
