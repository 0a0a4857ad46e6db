// The eight command groups. Each only groups its leaf commands: named alone, or with a word
// that names none of them, it reports the missing subcommand.

#include <string>
#include <vector>

#include "commands/commands.h"

namespace tavori::commands {

namespace {

// An error, though shown on standard output with the group's help.
Result<void> runGroup(const cli::Call& call) {
  // The help is built from the command that was reached, so this one handler serves every group
  // and still shows that group's own subcommands.
  return failOnOutput("no subcommand provided", call.command.helpText());
}

// Builds the spec shared by all the groups; only the texts and aliases differ. The strings are
// taken by value and moved on, so callers can pass literals. PositionalRule::Any lets an unknown
// word through to runGroup, which then answers with the group's help.
cli::CommandSpec group(std::string use, std::vector<std::string> aliases, std::string shortHelp,
                       std::string longHelp) {
  return {.use = std::move(use),
          .aliases = std::move(aliases),
          .shortHelp = std::move(shortHelp),
          .longHelp = std::move(longHelp),
          .rule = cli::PositionalRule::Any,
          .handler = runGroup};
}

}  // namespace

// The first argument is more than what the user types: sendRequest sends the parent command's name
// as the group of each request, so renaming a group here changes what the platform receives.
cli::CommandSpec actionCmd() {
  return group("action", {"ac"}, "Action Operations",
               "Actions are the basic building blocks of the tavori system.\n");
}
cli::CommandSpec actionStoreCmd() {
  return group("action-store", {"as"}, "Action Store Operations",
               "Actions are the basic building blocks of the tavori system.\n"
               "Actions Store is a way to group a few actions together\n");
}
cli::CommandSpec EventCmd() {
  return group("event", {"ev"}, "event domain",
               "Tavori events are a a way to automaticaaly event workflows");
}
// "integration" is also written out in platformNames("integration"), which the enable and disable
// commands use for Tab. The two spellings must stay equal, or completion asks under another group.
cli::CommandSpec integrationCmd() {
  return group(
      "integration", {"int"}, "Integrations domain",
      "Integrations allow you to manage integrations which are used to connect to external "
      "services from Tavori.");
}
cli::CommandSpec policyCmd() {
  return group("policy", {"po"}, "Policies domain",
               "Tavori policies are simple rules which can decide who can do what inside the "
               "Tavori platform");
}
// The empty list means no short form, so this group answers only to its full name.
cli::CommandSpec repoCmd() {
  return group("repo", {}, "Git Repository Operations",
               "Manage Tavorium interactions with git repositories.");
}
cli::CommandSpec secretCmd() {
  return group(
      "secret", {"sec"}, "Secrets domain",
      "Secrets allows you to manage secrets which are used to store sensitive data inside the "
      "Tavori platform.");
}
cli::CommandSpec workflowCmd() {
  return group(
      "workflow", {"wf"}, "Workflows domain",
      "Tavori Workflows are a series of tavori actions (possibly requiring a user interaction).");
}

}  // namespace tavori::commands
