// workflow execute -n <workflow> [-v key=value ...]: runs a stored workflow without interaction,
// every input given as a variable, and prints its output variables or its failure with the
// command that shows the inputs it expects.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"
#include "commands/workflow_replies.h"
#include "commands/workflow_support.h"
#include "terminal/terminal.h"

namespace tavori::commands {

namespace {

Result<void> printOutcome(const cli::Call& call, const wire::CliResponse& resp) {
  // The channel has shown the platform's message once already.
  if (!resp.error.empty()) return failWithOutput(resp.error + "\n");
  if (call.streams.debug.echoWire) write(sideStream(call), resp.response + "\n");

  WithMembers<AdminCommandResponse> admin = TRY_VALUE(readAdminCommandResponse(resp.response));
  if (!admin.record.success) return failWithOutput(admin.record.errorCode + "\n");
  WithMembers<ExecutionResult> result =
      TRY_VALUE(readExecutionResult(admin.record.executionResult));

  const ExecutionResult& run = result.record;
  // The run's result as it came, failed or not: its success, error and variables.
  if (call.streams.jsonOutput()) printDocument(call, admin.record.executionResult, "{}");
  if (!run.error.empty()) {
    // The hint names the workflow as the user gave it, with the commands' canonical names.
    std::string name = call.command.getString("workflow-name").value_or("");
    std::string describe = call.command.parent()->commandPath() + " describe";
    // The report goes to standard output, or to standard error in JSON output.
    bool coloured = call.streams.jsonOutput() ? call.streams.colourErr : call.streams.colourOut;
    std::string label = coloured ? terminal::paint("[ERROR]", terminal::kRed) : "[ERROR]";
    return failWithOutput(
        label + " Workflow " + run.workflowName + " failed with error: " + run.error +
        "\nHINT: execute the below to show the schema inputs:\n" + describe + " " + name + "\n");
  }
  if (call.streams.jsonOutput()) return {};
  std::string label =
      call.streams.colourOut ? terminal::paint("[SUCCESS]", terminal::kGreen) : "[SUCCESS]";
  call.print(label + " Workflow " + run.workflowName + " executed successfully\n" + run.variables +
             "\n");
  return {};
}

Result<void> runExecute(const cli::Call& call) {
  // The variables are checked before the identity is read or anything is sent.
  std::vector<std::string> values = TRY_VALUE(call.command.getStringList("var"));
  Result<Variables> variables = parseVariables(values);
  if (!variables) return failWithOutput(variables.error().message + "\n");
  wire::FlagsRepresentation name = TRY_VALUE(textFlags(call.command, {"workflow-name"}));
  identity::Session session = identity::loadSession();
  wire::FlagsRepresentation email = TRY_VALUE(emailFlag(session));
  wire::FlagsRepresentation flags =
      wire::MakeFlags({name, wire::MakeFlag("vars", json::Value(*variables)), email});

  wire::CliResponse resp = TRY_VALUE(sendRequest(call, session, std::move(flags)));

  return printOutcome(call, resp);
}

}  // namespace

cli::CommandSpec executeCmd() {
  return {
      .use = "execute",
      .shortHelp = "execute an existing workflow",
      .longHelp =
          "execute an existing workflow in a non interactive mode,\n"
          "All interactive variables should be pre-provided in the form of --var "
          "key=value...",
      .rule = cli::PositionalRule::None,
      .handler = runExecute,
      .flagSpecs = {{.name = "workflow-name",
                     .shorthand = 'n',
                     .usage = "the workflow to be executed",
                     .required = true,
                     .suggest = platformNames("workflow")},
                    {.name = "var",
                     .shorthand = 'v',
                     .type = cli::FlagType::StringList,
                     .usage = "variables to be passed to the workflow, format: key=value"}},
  };
}

}  // namespace tavori::commands
