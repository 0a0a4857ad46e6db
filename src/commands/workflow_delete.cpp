// workflow delete -n <workflow>: removes a stored workflow and confirms it.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/platform_names.h"
#include "commands/request.h"
#include "json/json.h"
#include "render/text.h"

namespace tavori::commands {

namespace {

// The payload is asked for as a JSON object, and a failure there returns before anything is
// printed. After that the outcome rests on its "success" member: absent, or any value but boolean
// true, counts as not deleted.
Result<void> printOutcome(const cli::Call& call, const std::string& name,
                          const wire::CliResponse& resp) {
  json::Value answer =
      TRY_VALUE(json::parseAs(resp.response, json::Value::value_t::object, "object"));
  // Printed before the outcome is judged, so a refused deletion also leaves the document in JSON
  // output.
  if (call.streams.jsonOutput()) printDocument(call, resp.response, "{}");
  auto success = answer.find("success");
  // The type is tested before get<bool>(), which throws on a non-boolean; a string "true" thus
  // takes the failure path below.
  if (success != answer.end() && success->is_boolean() && success->get<bool>()) {
    if (call.streams.jsonOutput()) return {};
    call.print("✅ Workflow " + name + " was successfully deleted");
    return {};
  }
  // The platform's error code in its text form; without one, the outcome in words.
  auto errorCode = answer.find("error_code");
  // A null error_code falls back to the sentence just as a missing one does.
  std::string line = errorCode != answer.end() && !errorCode->is_null()
                         ? render::textForm(*errorCode)
                         : "Workflow " + name + " was not deleted";
  return failWithOutput(line + "\n");
}

// The name is needed twice: in the request's flags and in the messages of printOutcome.
Result<void> runDelete(const cli::Call& call) {
  std::string name = TRY_VALUE(call.command.getString("workflow-name"));
  wire::FlagsRepresentation flags = wire::MakeFlag("workflow-name", name);

  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags)));

  return printOutcome(call, name, resp);
}

}  // namespace

cli::CommandSpec deleteCmd() {
  return {
      .use = "delete",
      .shortHelp = "Delete an Tavori workflow",
      .rule = cli::PositionalRule::Any,
      .handler = runDelete,
      .flagSpecs = {{.name = "workflow-name",
                     .shorthand = 'n',
                     .usage = "the workflow to be deleted",
                     .required = true,
                     .suggest = platformNames("workflow")}},
  };
}

}  // namespace tavori::commands
