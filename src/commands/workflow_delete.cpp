// workflow delete -n <workflow>: removes a stored workflow and confirms it.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "json/json.h"
#include "render/text.h"

namespace tavori::commands {

namespace {

// The payload as an object of any members; null is an object without members.
Result<json::Value> deleteAnswer(const std::string& payload) {
  Result<json::Value> answer = json::parse(payload);
  if (!answer) return answer;
  if (answer->is_null()) return json::Value::object();
  if (!answer->is_object()) {
    return fail("json: cannot unmarshal " + std::string(json::kindOf(payload)) + " into object");
  }
  return answer;
}

void printOutcome(const std::string& name, const channel::CliResponse& resp) {
  Result<json::Value> answer = deleteAnswer(resp.response);
  if (!answer) cli::exitOnError(answer.error());
  auto success = answer->find("success");
  if (success != answer->end() && success->is_boolean() && success->get<bool>()) {
    std::string text = "✅ Workflow " + name + " was successfully deleted";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  // The platform's error code in its text form; without one, the outcome in words.
  auto errorCode = answer->find("error_code");
  std::string line = errorCode != answer->end() && !errorCode->is_null()
                         ? render::textForm(*errorCode)
                         : "Workflow " + name + " was not deleted";
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  cli::exitProcess(1);
}

void runDelete(cli::Command& command, const std::vector<std::string>&) {
  Result<std::string> name = command.getString("workflow-name");
  if (!name) cli::exitOnError(name.error());
  channel::FlagsRepresentation flags = channel::MakeFlag("workflow-name", *name);

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printOutcome(*name, resp);
}

}  // namespace

cli::Command deleteCmd = cli::CommandSpec{
    .use = "delete",
    .shortHelp = "Delete an Tavori workflow",
    .rule = cli::PositionalRule::Any,
    .handler = runDelete,
    .flagSpecs = {{.name = "workflow-name",
                   .shorthand = 'n',
                   .usage = "the workflow to be deleted",
                   .required = true}},
};

}  // namespace tavori::commands
