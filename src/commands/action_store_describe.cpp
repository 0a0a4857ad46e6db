// action-store describe <store-name>: shows one action store, its image and its actions.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runActionStoreDescribe(cli::Command& command, const std::vector<std::string>& args) {
  channel::FlagsRepresentation flags =
      channel::MakeFlags({channel::MakeFlag("store-name", args[0])});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command actionStoreDescribeCmd = cli::CommandSpec{
    .use = "describe",
    .aliases = {"desc"},
    .shortHelp = "describe a tavori action store",
    .longHelp = "describe a tavori action store\" <store-name>",
    .rule = cli::PositionalRule::ExactlyOne,
    .handler = runActionStoreDescribe,
};

}  // namespace tavori::commands
