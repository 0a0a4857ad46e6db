// The workflow requests and repo sync of the local platform.

#include <algorithm>
#include <filesystem>

#include "encoding/base64.h"
#include "fs/files.h"
#include "requests.h"

namespace tavori::devplatform::platform {

using catalog::actionsOf;
using catalog::findNamed;
using catalog::Input;
using catalog::Organization;
using catalog::parseWorkflowText;
using catalog::Step;
using catalog::Workflow;

namespace {

namespace fs = std::filesystem;

// Checks, stores and describes the workflows of an organization, and imitates running them.
// Definitions arrive as Base64 in a flag or as files of a local directory, and both pass the same
// check of form and actions before one is stored. Execution runs no steps: it compares the
// variables with the declared inputs and fills the output texts. Failures take two forms, a thrown
// Refusal that becomes the reply's error, or a normal reply whose payload says it did not succeed.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Here `success` says whether the command itself could be carried out; the verdict on a definition
// or a run is inside `validation` or `execution_result`. A command passes null for the part it
// does not fill.
Json adminReply(const std::string& command, bool success, const std::string& errorCode,
                Json validation, Json executionResult) {
  return {{"success", success},
          {"command", command},
          {"error_code", errorCode},
          {"validation", std::move(validation)},
          {"execution_result", std::move(executionResult)}};
}

// `is_valid` is not worked out here: callers pass a workflow that has just passed checkDefinition
// or one already in the catalog.
Json schemaOf(const Workflow& workflow) {
  std::vector<std::string> steps, inputs;
  for (const Step& step : workflow.steps) steps.push_back(step.name);
  for (const Input& input : workflow.inputs) inputs.push_back(input.name);
  return {{"is_valid", true},      {"author", workflow.author},
          {"type", workflow.type}, {"trigger", workflow.trigger},
          {"steps", steps},        {"actions", actionsOf(workflow)},
          {"inputs", inputs},      {"tokens", workflow.tokens},
          {"reason", ""},          {"conditions", workflow.conditions}};
}

// A definition as this organization would accept it: well formed, and every action provided.
Result<Workflow> checkDefinition(const Organization& organization, std::string_view text) {
  Result<Workflow> workflow = parseWorkflowText(text);
  if (!workflow) return workflow;
  // Stops at the first step whose action is missing, so one error is reported even when several
  // steps fail.
  for (const Step& step : workflow->steps) {
    if (!providesAction(organization, step.action)) {
      return fail("step \"" + step.name + "\" uses the action \"" + step.action +
                  "\", which no action store of the organization provides");
    }
  }
  return workflow;
}

std::string decodedFile(const Request& request) {
  Result<std::string> bytes = encoding::decodeBase64(textFlag(request, "workflow-file", false));
  if (!bytes) throw Refusal("the workflow file is not valid Base64: " + bytes.error().message);
  return *bytes;
}

// Stores the workflow under `name`; says whether it replaced one.
bool store(Organization& organization, Workflow workflow, const std::string& name) {
  // Later requests find a workflow by this field, so it must hold the chosen name even where the
  // definition gives another or none.
  workflow.name = name;
  if (Workflow* existing = findNamed(organization.workflows, name)) {
    *existing = std::move(workflow);
    return true;
  }
  organization.workflows.push_back(std::move(workflow));
  return false;
}

// {{name}} places in `text` filled from the variables; a place for a variable not given is
// left empty.
std::string fill(const std::string& text, const nlohmann::json& vars) {
  std::string result;
  size_t at = 0;
  while (true) {
    size_t open = text.find("{{", at);
    size_t close = open == std::string::npos ? open : text.find("}}", open + 2);
    // Reached when no place is left or one is not closed; the final return then adds the rest of
    // the text as written.
    if (close == std::string::npos) break;
    std::string name = text.substr(open + 2, close - open - 2);
    result += text.substr(at, open - at);
    auto value = vars.find(name);
    if (value != vars.end()) result += value->get<std::string>();
    // For "Hi {{who}}!" open is 3 and close is 8, so the name is the 3 characters from 5, and the
    // search goes on at 10 with "!". Braces inside a filled value are not searched again.
    at = close + 2;
  }
  return result + text.substr(at);
}

}  // namespace

Reply workflowList(Request& request) {
  Json names = Json::array();
  for (const Workflow& workflow : request.organization.workflows) names.push_back(workflow.name);
  return typed("list", names, "workflow");
}

Reply workflowDescribe(Request& request) {
  std::string name = textFlag(request, "workflow-name", false);
  const Workflow* workflow = findNamed(request.organization.workflows, name);
  if (workflow == nullptr) {
    return typed("admin", adminReply("describe", false, "workflow \"" + name + "\" not found",
                                     nullptr, nullptr));
  }
  return typed("admin", adminReply("describe", true, "", schemaOf(*workflow), nullptr));
}

Reply workflowValidate(Request& request) {
  std::string text = decodedFile(request);
  Result<Workflow> workflow = checkDefinition(request.organization, text);
  Json validation = workflow ? schemaOf(*workflow)
                             : Json{{"is_valid", false}, {"reason", workflow.error().message}};
  // An invalid definition is still a validate command carried out, hence true here; the caller
  // learns the verdict from `is_valid`.
  return typed("admin", adminReply("validate", true, "", validation, nullptr));
}

Reply workflowUpload(Request& request) {
  std::string text = decodedFile(request);
  std::string name = textFlag(request, "workflow-name", false);
  Result<Workflow> workflow = checkDefinition(request.organization, text);
  if (!workflow) throw Refusal("the workflow is not valid: " + workflow.error().message);
  // The flag wins, then the name in the definition; the name is settled before the workflow is
  // moved into the catalog.
  if (name.empty()) name = workflow->name;
  if (name.empty()) throw Refusal("the workflow has no name: give one with --workflow-name");
  bool replaced = store(request.organization, std::move(*workflow), name);
  return changedAfterReadingOthers(
      typed("string", "workflow " + name + (replaced ? " updated" : " uploaded")));
}

Reply workflowDelete(Request& request) {
  std::string name = textFlag(request, "workflow-name", false);
  std::vector<Workflow>& workflows = request.organization.workflows;
  auto found = std::find_if(workflows.begin(), workflows.end(),
                            [&](const Workflow& workflow) { return workflow.name == name; });
  // Returning here leaves `changed` false and keeps erase from being given end(), which it does
  // not accept.
  if (found == workflows.end()) {
    return typed("dict",
                 {{"success", false}, {"error_code", "workflow \"" + name + "\" not found"}});
  }
  workflows.erase(found);
  Reply reply = typed("dict", {{"success", true}, {"error_code", ""}});
  reply.changed = true;
  return reply;
}

Reply workflowExecute(Request& request) {
  std::string name = textFlag(request, "workflow-name", false);
  auto vars = request.flags.is_object() ? request.flags.find("vars") : request.flags.end();
  if (vars == request.flags.end() || !vars->is_object()) {
    throw Refusal("the flag \"vars\" must be an object of strings");
  }
  // fill reads each value as a string, and get would throw a JSON type error on any other type.
  for (const auto& [key, value] : vars->items()) {
    if (!value.is_string()) throw Refusal("the variable \"" + key + "\" must be a string");
  }
  const Workflow* workflow = findNamed(request.organization.workflows, name);
  if (workflow == nullptr) {
    return typed("admin", adminReply("execute", false, "workflow \"" + name + "\" not found",
                                     nullptr, nullptr));
  }
  // Both lists are completed before answering, so one reply names every mistake. With a required
  // input "host" and only the variable "hots" given, the error is "missing required inputs: host;
  // unknown inputs: hots".
  std::vector<std::string> missing, unknown;
  for (const Input& input : workflow->inputs) {
    if (input.required && !vars->contains(input.name)) missing.push_back(input.name);
  }
  for (const auto& [key, value] : vars->items()) {
    bool declared = std::any_of(workflow->inputs.begin(), workflow->inputs.end(),
                                [&](const Input& input) { return input.name == key; });
    if (!declared) unknown.push_back(key);
  }
  Json result = {{"workflow_name", workflow->name}, {"success", true}, {"error", ""}};
  if (!missing.empty() || !unknown.empty()) {
    std::string error;
    if (!missing.empty()) error = "missing required inputs: " + joined(missing);
    if (!unknown.empty())
      error += std::string(error.empty() ? "" : "; ") + "unknown inputs: " + joined(unknown);
    result["success"] = false;
    result["error"] = error;
    result["variables"] = nullptr;
  } else {
    Json outputs = Json::object();
    for (const auto& [key, text] : workflow->outputs) outputs[key] = fill(text, *vars);
    result["variables"] = outputs;
  }
  return typed("admin", adminReply("execute", true, "", nullptr, result));
}

Reply workflowLaunch(Request& request) {
  std::string name = textFlag(request, "workflow", false);
  // Each path of this request ends in a refusal; checking the name first avoids suggesting a
  // command for a workflow that does not exist.
  if (findNamed(request.organization.workflows, name) == nullptr) {
    throw Refusal("workflow \"" + name + "\" not found");
  }
  throw Refusal(
      "launching opens an interactive Slack shell, which the local platform does not "
      "reach; run the workflow with: tavori-cli workflow execute -n " +
      name);
}

Reply repoSync(Request& request) {
  std::string url = textFlag(request, "repo-url");
  std::string path = url.starts_with("file://") ? url.substr(7) : url;
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    throw Refusal("the local platform syncs local directories only (a path or a file:// URL); " +
                  url + " is not a directory");
  }
  Json synced = Json::array();
  Json skipped = Json::array();
  std::vector<fs::path> files;
  // Only the directory itself is read, not its subdirectories, and the extensions are compared
  // with case.
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
    std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() &&
        (extension == ".json" || extension == ".yaml" || extension == ".yml")) {
      files.push_back(entry);
    }
  }
  // Directory iteration has no fixed order. Sorting makes the result repeatable: when two files
  // give the same workflow name, the later path replaces the earlier one.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // A file that cannot be read is checked as an empty one, and skipped.
    std::string text = tavori::fs::readFile(file.string()).value_or("");
    Result<Workflow> workflow = checkDefinition(request.organization, text);
    if (!workflow) {
      skipped.push_back({{"file", file.filename().string()}, {"reason", workflow.error().message}});
      continue;
    }
    // A definition without a name takes that of its file: "deploy.yaml" is stored as "deploy".
    std::string name = workflow->name.empty() ? file.stem().string() : workflow->name;
    store(request.organization, std::move(*workflow), name);
    synced.push_back(name);
  }
  Reply reply = typed("dict", {{"repo_url", url}, {"synced", synced}, {"skipped", skipped}});
  // Skipped files change nothing, so a directory with no acceptable definition leaves the catalog
  // unchanged.
  reply.changed = !synced.empty();
  reply.decidedOnOthers = true;  // its workflows use action stores
  return reply;
}

}  // namespace tavori::devplatform::platform
