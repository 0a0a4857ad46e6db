// action-store add: registers an action store (an image built with the tavori sdk) with the
// platform. Checking the image can take minutes, hence the long reply limit.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

constexpr int64_t kAddTimeoutMs = 280'000;

void runActionStoreAdd(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation flags =
      channel::MakeFlags({textFlag(command, "image-url"), textFlag(command, "store-name"),
                          textFlag(command, "store-path")});

  std::fputs("checking action store...\n", stdout);
  channel::CliResponse resp = sendRequest(command, std::move(flags), kAddTimeoutMs);

  if (!resp.error.empty()) {
    std::string line = "Error:" + resp.error + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    cli::exitProcess(1);
  }
  std::fputs("Action store added successfully\n", stdout);
  printFormatted(resp);
}

}  // namespace

cli::Command actionStoreAddCmd = cli::CommandSpec{
    .use = "add",
    .shortHelp = "add an existing action to an action store",
    .rule = cli::PositionalRule::Any,
    .handler = runActionStoreAdd,
    .flagSpecs = {{.name = "image-url",
                   .shorthand = 'i',
                   .usage = "the url of the action store (it should be a docker image build with "
                            "tavori sdk)",
                   .required = true},
                  {.name = "store-name",
                   .shorthand = 's',
                   .usage = "the name of the action store",
                   .required = true},
                  {.name = "store-path",
                   .shorthand = 'p',
                   .usage = "path in which you'd like to store the action (optional)"}},
};

}  // namespace tavori::commands
