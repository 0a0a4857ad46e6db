// workflow launch -n <workflow> [-u <email>]: starts a stored workflow in its interactive
// (Slack) form for a user, by default the signed-in one.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "identity/identity.h"

namespace tavori::commands {

namespace {

// The user named by --username; without it, the signed-in user, whose stored token is then read.
std::string launchingUser(const cli::Command& command) {
  Result<std::string> username = command.getString("username");
  if (!username) cli::exitOnError(username.error());
  if (!username->empty()) return *username;
  Result<std::string> email = identity::GetAuthedEmail();
  if (!email) {
    std::string line = "Error getting username: " + email.error().message + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    cli::exitProcess(1);
  }
  return *email;
}

void runLaunch(cli::Command& command, const std::vector<std::string>&) {
  Result<std::string> name = command.getString("workflow-name");
  if (!name) cli::exitOnError(name.error());
  // The platform knows the workflow's name as "workflow" here, not "workflow-name".
  channel::FlagsRepresentation flags = channel::MakeFlags(
      {channel::MakeFlag("workflow", *name), channel::MakeFlag("email", launchingUser(command))});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command launchCmd = cli::CommandSpec{
    .use = "launch",
    .shortHelp = "launch an existing workflow (slack)",
    .longHelp = "launch an existing workflow, with a slack interactive shell",
    .rule = cli::PositionalRule::Any,
    .handler = runLaunch,
    .flagSpecs = {{.name = "workflow-name",
                   .shorthand = 'n',
                   .usage = "the workflow to be launched",
                   .required = true},
                  {.name = "username",
                   .shorthand = 'u',
                   .usage = "the email of the user from which to launch the workflow (default - "
                            "auth user)"}},
};

}  // namespace tavori::commands
