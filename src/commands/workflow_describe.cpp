// workflow describe <workflow>: prints the outline of a stored workflow's schema: its type and
// trigger, steps, actions, conditions, inputs and tokens.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "commands/workflow_replies.h"

namespace tavori::commands {

namespace {

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

std::string outline(const ValidationSchema& schema) {
  std::string text = "workflow type: " + schema.type;
  if (schema.type == "event") text += " - triggered by: " + schema.trigger;
  return text + "\nsteps: " + joined(schema.steps) + "\nactions: " + joined(schema.actions) +
         "\nconditions: " + joined(schema.conditions) + "\ninputs: " + joined(schema.inputs) +
         "\ntokens: " + joined(schema.tokens) + "\n";
}

void printSchema(const std::string& name, const channel::CliResponse& resp) {
  Result<SchemaReply> reply = readSchemaReply(resp);
  if (!reply) cli::exitOnError(reply.error());
  if (!reply->success) {
    print("error describing schema: " + reply->errorCode + "\n");
    cli::exitProcess(1);
  }
  if (!reply->schema.isValid) {
    print(name + " is not a valid workflow\nreason: " + reply->schema.reason + "\n");
    cli::exitProcess(1);
  }
  print(outline(reply->schema));
}

// The argument names a stored workflow; nothing is read from the disk.
void runDescribe(cli::Command& command, const std::vector<std::string>& args) {
  const std::string& name = args.at(0);
  channel::FlagsRepresentation flags = channel::MakeFlag("workflow-name", name);

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printSchema(name, resp);
}

}  // namespace

cli::Command describeCmd = cli::CommandSpec{
    .use = "describe <filename>",
    .aliases = {"desc"},
    .shortHelp = "Describe a workflows schema",
    .longHelp = "Given a workflow filename - describe its schema",
    .rule = cli::PositionalRule::ExactlyOne,
    .handler = runDescribe,
};

}  // namespace tavori::commands
