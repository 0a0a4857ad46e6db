// integration list: the platform's internal integrations with their status.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

// std::nullopt sends the request with no flags map at all. The reply is printed by its type.
Result<void> runIntegrationList(const cli::Call& call) { return sendAndPrint(call, std::nullopt); }

}  // namespace

// The name "list" matters beyond typing: platformNames sends the same word to fetch integration
// types for Tab.
cli::CommandSpec integrationList() {
  return {
      .use = "list",
      .aliases = {"ls"},
      .shortHelp = "list all tavori internal integrations",
      .longHelp = "list all tavori internal integrations with their status",
      .rule = cli::PositionalRule::None,
      .handler = runIntegrationList,
  };
}

}  // namespace tavori::commands
