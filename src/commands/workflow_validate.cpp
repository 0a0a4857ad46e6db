// workflow validate <filename> [-n <workflow>]: sends a workflow file to the platform and prints
// whether the platform accepts it as a valid workflow.

#include <cstdio>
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

void printVerdict(const std::string& path, const std::string& name,
                  const channel::CliResponse& resp) {
  Result<SchemaReply> reply = readSchemaReply(resp);
  if (!reply) cli::exitOnError(reply.error());
  if (!reply->success) {
    print("error describing workflow " + path + ": " + reply->errorCode + "\n");
    cli::exitProcess(1);
  }
  if (!reply->schema.isValid) {
    print(name + " is not a valid workflow\nreason: " + reply->schema.reason + "\n");
    cli::exitProcess(1);
  }
  print(name + " is a valid workflow\n");
}

void runValidate(cli::Command& command, const std::vector<std::string>& args) {
  const std::string& path = args.at(0);
  std::string name = workflowNameFor(command, path);
  channel::FlagsRepresentation flags =
      channel::MakeFlags({workflowFileFlag(path), channel::MakeFlag("workflow-name", name)});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printVerdict(path, name, resp);
}

}  // namespace

cli::Command validateCmd = cli::CommandSpec{
    .use = "validate <filename>",
    .aliases = {"val"},
    .shortHelp = "Validate a workflows schema",
    .longHelp =
        "Given a workflow filename - validate validates makes sure it's a valid workflow "
        "without executing it",
    .rule = cli::PositionalRule::ExactlyOne,
    .handler = runValidate,
    .fileArgs = true,
    .flagSpecs = {{.name = "workflow-name",
                   .shorthand = 'n',
                   .usage = "the workflow file to validate (default: the filename)"}},
};

}  // namespace tavori::commands
