// repo sync <repository>: asks the platform to sync a Git repository for the signed-in user,
// and prints its answer as raw JSON.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

Result<void> runRepoSync(const cli::Call& call) {
  identity::Session session = identity::loadSession();
  wire::FlagsRepresentation email = TRY_VALUE(emailFlag(session));
  // The repository is sent as typed: the platform decides what it accepts.
  wire::FlagsRepresentation flags =
      wire::MakeFlags({wire::MakeFlag("repo-url", call.args[0]), email});

  wire::CliResponse resp = TRY_VALUE(sendRequest(call, session, std::move(flags)));

  printRaw(call, resp);
  return {};
}

}  // namespace

cli::CommandSpec repoSyncCmd() {
  return {
      .use = "sync <repository>",
      .shortHelp = "Sync a Git Repo to Tavorium",
      .longHelp = "Sync a Git Repo to Tavorium.",
      .rule = cli::PositionalRule::ExactlyOne,
      .handler = runRepoSync,
  };
}

}  // namespace tavori::commands
