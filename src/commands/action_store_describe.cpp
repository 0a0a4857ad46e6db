// action-store describe <store-name>: shows one action store, its image and its actions.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

// Takes the store name from `args[0]` unchecked, which holds only while the command keeps its
// ExactlyOne rule.
Result<void> runActionStoreDescribe(const cli::Call& call) {
  wire::FlagsRepresentation flags = wire::MakeFlags({wire::MakeFlag("store-name", call.args[0])});

  return sendAndPrint(call, std::move(flags));
}

}  // namespace

// The suggestions ask for `action-store` names, the same kind of name that the handler sends as
// `store-name`.
cli::CommandSpec actionStoreDescribeCmd() {
  return {
      .use = "describe",
      .aliases = {"desc"},
      .shortHelp = "describe a tavori action store",
      .longHelp = "describe a tavori action store\" <store-name>",
      .rule = cli::PositionalRule::ExactlyOne,
      .handler = runActionStoreDescribe,
      .suggestArgs = platformNames("action-store"),
  };
}

}  // namespace tavori::commands
