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
void printAnswer(const channel::CliResponse& resp) {
  std::string line = resp.response == "null" ? "" : resp.response;
  if (json::kindOf(resp.response) == "string") {
    Result<std::string> text = json::readString(resp.response, "response");
    if (!text) cli::exitOnError(text.error());
    line = std::move(*text);
  }
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void runUpload(cli::Command& command, const std::vector<std::string>& args) {
  const std::string& path = args.at(0);
  std::string name = workflowNameFor(command, path);
  channel::FlagsRepresentation flags =
      channel::MakeFlags({workflowFileFlag(path), channel::MakeFlag("workflow-name", name)});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printAnswer(resp);
}

}  // namespace

cli::Command uploadCmd = cli::CommandSpec{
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

}  // namespace tavori::commands
