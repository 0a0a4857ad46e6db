// workflow execute -n <workflow> [-v key=value ...]: runs a stored workflow without interaction,
// every input given as a variable, and prints its output variables or its failure with the
// command that shows the inputs it expects.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "commands/workflow_replies.h"
#include "commands/workflow_support.h"

namespace tavori::commands {

namespace {

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Ends the command as a failure that it reports itself, on standard output.
[[noreturn]] void failWith(std::string_view lines) {
  print(lines);
  cli::exitProcess(1);
}

bool rawDump() {
  const char* value = std::getenv("TAVORI_DEBUG");
  return value != nullptr && std::string_view(value) == "1";
}

// The variables are checked before the identity is read or anything is sent.
channel::FlagsRepresentation executeFlags(const cli::Command& command) {
  Result<std::vector<std::string>> values = command.getStringList("var");
  if (!values) cli::exitOnError(values.error());
  Result<Variables> variables = parseVariables(*values);
  if (!variables) failWith(variables.error().message + "\n");
  return channel::MakeFlags({textFlag(command, "workflow-name"),
                             channel::MakeFlag("vars", json::Value(*variables)), emailFlag()});
}

void printOutcome(const cli::Command& command, const channel::CliResponse& resp) {
  if (!resp.error.empty()) failWith(resp.error + "\n");  // the channel has shown it once already
  if (rawDump()) print(resp.response + "\n");

  Result<WithMembers<AdminCommandResponse>> admin = readAdminCommandResponse(resp.response);
  if (!admin) cli::exitOnError(admin.error());
  if (!admin->record.success) failWith(admin->record.errorCode + "\n");
  Result<WithMembers<ExecutionResult>> result = readExecutionResult(admin->record.executionResult);
  if (!result) cli::exitOnError(result.error());

  const ExecutionResult& run = result->record;
  if (!run.error.empty()) {
    // The hint names the workflow as the user gave it, with the commands' canonical names.
    Result<std::string> name = command.getString("workflow-name");
    failWith("[ERROR] Workflow " + run.workflowName + " failed with error: " + run.error +
             "\nHINT: execute the below to show the schema inputs:\n" + describeCmd.commandPath() +
             " " + name.value_or("") + "\n");
  }
  print("[SUCCESS] Workflow " + run.workflowName + " executed successfully\n" + run.variables +
        "\n");
}

void runExecute(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation flags = executeFlags(command);

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printOutcome(command, resp);
}

}  // namespace

cli::Command executeCmd = cli::CommandSpec{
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
                   .required = true},
                  {.name = "var",
                   .shorthand = 'v',
                   .type = cli::FlagType::StringList,
                   .usage = "variables to be passed to the workflow, format: key=value"}},
};

}  // namespace tavori::commands
