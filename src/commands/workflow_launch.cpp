// workflow launch -n <workflow> [-u <email>]: starts a stored workflow in its interactive
// (Slack) form for a user, by default the signed-in one.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"
#include "identity/identity.h"

namespace tavori::commands {

namespace {

// The user named by --username; without it, the signed-in user.
Result<std::string> launchingUser(const cli::Command& command, const identity::Session& session) {
  std::string username = TRY_VALUE(command.getString("username"));
  if (!username.empty()) return username;
  Result<std::string> email = session.email();
  if (!email) return failWithOutput("Error getting username: " + email.error().message + "\n");
  return email;
}

Result<void> runLaunch(const cli::Call& call) {
  std::string name = TRY_VALUE(call.command.getString("workflow-name"));
  identity::Session session = identity::loadSession();
  std::string user = TRY_VALUE(launchingUser(call.command, session));
  // The platform knows the workflow's name as "workflow" here, not "workflow-name".
  wire::FlagsRepresentation flags =
      wire::MakeFlags({wire::MakeFlag("workflow", name), wire::MakeFlag("email", user)});

  return sendAndPrint(call, session, std::move(flags));
}

}  // namespace

cli::CommandSpec launchCmd() {
  return {
      .use = "launch",
      .shortHelp = "launch an existing workflow (slack)",
      .longHelp = "launch an existing workflow, with a slack interactive shell",
      .rule = cli::PositionalRule::Any,
      .handler = runLaunch,
      .flagSpecs = {{.name = "workflow-name",
                     .shorthand = 'n',
                     .usage = "the workflow to be launched",
                     .required = true,
                     .suggest = platformNames("workflow")},
                    {.name = "username",
                     .shorthand = 'u',
                     .usage = "the email of the user from which to launch the workflow (default - "
                              "auth user)"}},
  };
}

}  // namespace tavori::commands
