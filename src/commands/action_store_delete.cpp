// action-store delete <store-name>: removes an action store from the platform.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

// Reads `args[0]` without a length check, relying on the ExactlyOne rule declared below; a looser
// rule would need a check here.
Result<void> runActionStoreDelete(const cli::Call& call) {
  wire::FlagsRepresentation flags = wire::MakeFlags({wire::MakeFlag("store-name", call.args[0])});

  return sendAndPrint(call, std::move(flags));
}

}  // namespace

// findTarget compares aliases exactly, so `del` and `rm` select this command but `Del` does not.
cli::CommandSpec actionStoreDeleteCmd() {
  return {
      .use = "delete",
      .aliases = {"del", "rm"},
      .shortHelp = "delete an action store from tavori",
      .longHelp = "delete an action store from tavori <store-name>",
      .rule = cli::PositionalRule::ExactlyOne,
      .handler = runActionStoreDelete,
      .suggestArgs = platformNames("action-store"),
  };
}

}  // namespace tavori::commands
