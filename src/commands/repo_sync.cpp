// repo sync <repository>: asks the platform to sync a Git repository for the signed-in user,
// and prints its answer as raw JSON.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runRepoSync(cli::Command& command, const std::vector<std::string>& args) {
  // The repository is sent as typed: the platform decides what it accepts.
  channel::FlagsRepresentation flags =
      channel::MakeFlags({channel::MakeFlag("repo-url", args[0]), emailFlag()});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printRaw(resp);
}

}  // namespace

cli::Command repoSyncCmd = cli::CommandSpec{
    .use = "sync <repository>",
    .shortHelp = "Sync a Git Repo to Tavorium",
    .longHelp = "Sync a Git Repo to Tavorium.",
    .rule = cli::PositionalRule::ExactlyOne,
    .handler = runRepoSync,
};

}  // namespace tavori::commands
