#include "commands/root.h"

#include <cstdio>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "commands/commands.h"
#include "json/json.h"

namespace tavori::commands {

namespace {

void runRoot(cli::Command& command, const std::vector<std::string>&) {
  Result<bool> version = command.getBool("version");
  if (!version) cli::exitOnError(version.error());
  if (*version) {
    std::printf("Version: %s\n", channel::kVersion);
    cli::exitProcess(0);
  }
  std::fputs(command.helpText().c_str(), stdout);
}

}  // namespace

cli::Command rootCmd = cli::CommandSpec{
    .use = "tavori-cli",
    .shortHelp = "Tavori util",
    .longHelp =
        "\n"
        "Tavori CLI is a utility to communicate with tavorium services.\n"
        "It runs and manages workflows, actions, policies, secrets and integrations on "
        "the Tavori platform.",
    .rule = cli::PositionalRule::None,
    .handler = runRoot,
};

void Execute(int argc, char** argv) {
  // A reply's values may be as deep as values may be: the command runs where walking them fits.
  json::runWithStackForDeepValues([argc, argv]() -> int {
    registerCommands();
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::exitOnError(cli::execute(rootCmd, args));
    cli::exitProcess(0);
  });
}

}  // namespace tavori::commands
