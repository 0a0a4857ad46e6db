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

// The failure message for a command not carried out names the path, while the verdicts name the
// workflow, which may come from the flag instead of the file.
Result<void> printVerdict(const cli::Call& call, const std::string& path, const std::string& name,
                          const wire::CliResponse& resp) {
  // Member maps, when asked for, go to the side stream during this read, ahead of the document and
  // the verdict.
  SchemaReply reply =
      TRY_VALUE(readSchemaReply(resp, call.streams.debug.showMembers, sideStream(call)));
  // Printed whatever the verdict, so JSON output holds the reply even when the command then fails.
  if (call.streams.jsonOutput()) printDocument(call, resp.response, "{}");
  // Tested before isValid, which is also false when no schema was read.
  if (!reply.success) {
    return failWithOutput("error describing workflow " + path + ": " + reply.errorCode + "\n");
  }
  if (!reply.schema.isValid) {
    return failWithOutput(name + " is not a valid workflow\nreason: " + reply.schema.reason + "\n");
  }
  if (!call.streams.jsonOutput()) call.print(name + " is a valid workflow\n");
  return {};
}

// The name and the file are both settled before sendRequest, so a bad flag or an unreadable file
// ends the command with nothing sent.
Result<void> runValidate(const cli::Call& call) {
  const std::string& path = call.args.at(0);
  std::string name = TRY_VALUE(workflowNameFor(call.command, path));
  wire::FlagsRepresentation file = TRY_VALUE(workflowFileFlag(path));
  // The name travels with the content, since the Base64 text alone does not tell the platform what
  // the file is called.
  wire::FlagsRepresentation flags = wire::MakeFlags({file, wire::MakeFlag("workflow-name", name)});

  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags)));

  return printVerdict(call, path, name, resp);
}

}  // namespace

cli::CommandSpec validateCmd() {
  return {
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
}

}  // namespace tavori::commands
