// workflow upload <filename> [-n <workflow>]: stores a workflow file on the platform under a
// name, and prints the platform's answer.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "commands/workflow_support.h"
#include "json/json.h"

namespace tavori::commands {

namespace {

// A JSON string answers as its text, null (like no answer at all) as nothing, and any other
// value as its JSON text, unchanged.
Result<void> printAnswer(const cli::Call& call, const wire::CliResponse& resp) {
  if (call.streams.jsonOutput()) {
    printDocument(call, resp.response, "{}");
    return {};
  }
  std::string line = resp.response == "null" ? "" : resp.response;
  if (json::kindOf(resp.response) == "string") {
    line = TRY_VALUE(json::readString(resp.response, "response"));
  }
  call.print(line + "\n");
  return {};
}

Result<void> runUpload(const cli::Call& call) {
  const std::string& path = call.args.at(0);
  std::string name = TRY_VALUE(workflowNameFor(call.command, path));
  wire::FlagsRepresentation file = TRY_VALUE(workflowFileFlag(path));
  wire::FlagsRepresentation flags = wire::MakeFlags({file, wire::MakeFlag("workflow-name", name)});

  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags)));

  return printAnswer(call, resp);
}

}  // namespace

cli::CommandSpec uploadCmd() {
  return {
      .use = "upload",
      .aliases = {"upl"},
      .shortHelp = "Upload a workflows schema",
      .longHelp = "Given a workflow filename - upload it to tavori",
      .rule = cli::PositionalRule::ExactlyOne,
      .handler = runUpload,
      .fileArgs = true,
      .flagSpecs = {{.name = "workflow-name",
                     .shorthand = 'n',
                     .usage = "name for the uploaded workflow (default: the filename)"}},
  };
}

}  // namespace tavori::commands
