// action-store list: every action store of the organization.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

// Passes nullopt because this request has no flags to send; the command declares none and the
// handler reads no words.
Result<void> runActionStoreList(const cli::Call& call) { return sendAndPrint(call, std::nullopt); }

}  // namespace

// Has no suggestArgs, as its rule admits no positional word to complete.
cli::CommandSpec actionStoreListCmd() {
  return {
      .use = "list",
      .aliases = {"ls"},
      .shortHelp = "list all tavori action stores",
      .longHelp = "list all tavori action stores",
      .rule = cli::PositionalRule::None,
      .handler = runActionStoreList,
  };
}

}  // namespace tavori::commands
