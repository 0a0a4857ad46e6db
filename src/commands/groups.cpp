// The eight command groups. Each only groups its leaf commands: named alone, or with a word
// that names none of them, it reports the missing subcommand.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace tavori::commands {

namespace {

void runGroup(cli::Command& command, const std::vector<std::string>&) {
  std::fputs("Error: no subcommand provided\n", stdout);
  std::fputs(command.helpText().c_str(), stdout);
  cli::exitProcess(1);  // an error, whatever the stream it is shown on
}

cli::Command group(std::string use, std::vector<std::string> aliases, std::string shortHelp,
                   std::string longHelp) {
  return cli::CommandSpec{.use = std::move(use),
                      .aliases = std::move(aliases),
                      .shortHelp = std::move(shortHelp),
                      .longHelp = std::move(longHelp),
                      .rule = cli::PositionalRule::Any,
                      .handler = runGroup};
}

}  // namespace

cli::Command actionCmd = group("action", {"ac"}, "Action Operations",
                               "Actions are the basic building blocks of the tavori system.\n");
cli::Command actionStoreCmd =
    group("action-store", {"as"}, "Action Store Operations",
          "Actions are the basic building blocks of the tavori system.\n"
          "Actions Store is a way to group a few actions together\n");
cli::Command EventCmd = group("event", {"ev"}, "event domain",
                              "Tavori events are a a way to automaticaaly event workflows");
cli::Command integrationCmd = group(
    "integration", {"int"}, "Integrations domain",
    "Integrations allow you to manage integrations which are used to connect to external "
    "services from Tavori.");
cli::Command policyCmd = group(
    "policy", {"po"}, "Policies domain",
    "Tavori policies are simple rules which can decide who can do what inside the Tavori platform");
cli::Command repoCmd = group("repo", {}, "Git Repository Operations",
                             "Manage Tavorium interactions with git repositories.");
cli::Command secretCmd = group(
    "secret", {"sec"}, "Secrets domain",
    "Secrets allows you to manage secrets which are used to store sensitive data inside the "
    "Tavori platform.");
cli::Command workflowCmd = group(
    "workflow", {"wf"}, "Workflows domain",
    "Tavori Workflows are a series of tavori actions (possibly requiring a user interaction).");

}  // namespace tavori::commands
