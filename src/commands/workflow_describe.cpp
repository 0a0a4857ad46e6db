// workflow describe <workflow>: prints the outline of a stored workflow's schema: its type and
// trigger, steps, actions, conditions, inputs and tokens.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"
#include "commands/workflow_replies.h"

namespace tavori::commands {

namespace {

// The separator goes in only once there is text before it: "a" and "b" give "a, b", and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// A heading stays even when its list is empty, so the outline has the same lines for every schema;
// the text ends with its own line end.
std::string outline(const ValidationSchema& schema) {
  std::string text = "workflow type: " + schema.type;
  // The trigger is shown for the type "event" alone; for other types it is left out even if the
  // schema carries one.
  if (schema.type == "event") text += " - triggered by: " + schema.trigger;
  return text + "\nsteps: " + joined(schema.steps) + "\nactions: " + joined(schema.actions) +
         "\nconditions: " + joined(schema.conditions) + "\ninputs: " + joined(schema.inputs) +
         "\ntokens: " + joined(schema.tokens) + "\n";
}

Result<void> printSchema(const cli::Call& call, const std::string& name,
                         const wire::CliResponse& resp) {
  SchemaReply reply =
      TRY_VALUE(readSchemaReply(resp, call.streams.debug.showMembers, sideStream(call)));
  // Comes before both checks below, so in JSON output the document is printed for a failed or
  // invalid workflow too.
  if (call.streams.jsonOutput()) printDocument(call, resp.response, "{}");
  // Must precede the isValid check: on failure the schema is still the default one, whose false
  // isValid would be reported as an invalid workflow with no reason.
  if (!reply.success) return failWithOutput("error describing schema: " + reply.errorCode + "\n");
  if (!reply.schema.isValid) {
    return failWithOutput(name + " is not a valid workflow\nreason: " + reply.schema.reason + "\n");
  }
  if (!call.streams.jsonOutput()) call.print(outline(reply.schema));
  return {};
}

// The argument names a stored workflow; nothing is read from the disk.
Result<void> runDescribe(const cli::Call& call) {
  // ExactlyOne in describeCmd is the rule that provides this argument.
  const std::string& name = call.args.at(0);
  wire::FlagsRepresentation flags = wire::MakeFlag("workflow-name", name);

  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags)));

  return printSchema(call, name, resp);
}

}  // namespace

cli::CommandSpec describeCmd() {
  return {
      .use = "describe <filename>",
      .aliases = {"desc"},
      .shortHelp = "Describe a workflows schema",
      .longHelp = "Given a workflow filename - describe its schema",
      .rule = cli::PositionalRule::ExactlyOne,
      .handler = runDescribe,
      .suggestArgs = platformNames("workflow"),
  };
}

}  // namespace tavori::commands
