/*
 * Reads a workflow definition from JSON, or from YAML where that is built in, checks it, and
 * writes it back as JSON. A file's text goes through parseWorkflowText and readDocument, which
 * make one JSON value of either format; readWorkflow then applies the same rules to it as to a
 * workflow inside a catalog, which enters at parseWorkflow. Failures inside are thrown as
 * FieldError and leave as an Error. What toJson writes uses the member names that readWorkflow
 * looks for, so the two must change together.
 */
#include "workflow_format.h"

#include <algorithm>
#include <set>

#include "common/thrown_as_result.h"
#include "fields.h"
#include "json/json.h"
#ifdef TAVORI_WITH_YAML
#include "yaml_document.h"
#endif

namespace tavori::devplatform::catalog {

namespace {

using nlohmann::json;

// `what` is the word for the kind of name, as in workflow: step "build" is given twice.
void requireUnique(const std::vector<std::string>& names, const std::string& where,
                   const char* what) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second)
      fields::wrong(where, std::string(what) + " \"" + name + "\" is given twice");
  }
}

// Stops at the first mistake by throwing. The workflow's own name may be empty here; a caller that
// needs one checks for it.
Workflow readWorkflow(const json& definition, const std::string& where) {
  fields::requireObject(definition, where);
  Workflow workflow;
  workflow.name = fields::text(definition, "name", where);
  workflow.author = fields::text(definition, "author", where);
  workflow.description = fields::text(definition, "description", where);
  workflow.type = fields::text(definition, "type", where);
  // The default is filled in before the trigger is read, because the final type decides whether a
  // trigger is required. With "event" a missing or empty trigger is refused; with "manual" one
  // that is given is kept.
  if (workflow.type.empty()) workflow.type = "manual";
  if (workflow.type != "manual" && workflow.type != "event") {
    fields::wrong(where, "\"type\" must be \"manual\" or \"event\", not \"" + workflow.type + "\"");
  }
  workflow.trigger = fields::text(definition, "trigger", where, workflow.type == "event");
  fields::forEach(definition, "steps", where, [&](const json& step, const std::string& at) {
    fields::requireObject(step, at);
    workflow.steps.push_back(
        {fields::text(step, "name", at, true), fields::text(step, "action", at, true)});
  });
  // Catches an absent or null list as well as [], since forEach calls nothing for any of them.
  if (workflow.steps.empty()) fields::wrong(where, "\"steps\" must list at least one step");
  fields::forEach(definition, "inputs", where, [&](const json& input, const std::string& at) {
    fields::requireObject(input, at);
    // `required` is not set here and keeps its default of true, so an input is optional only if
    // the file says false.
    Input read{.name = fields::text(input, "name", at, true),
               .description = fields::text(input, "description", at)};
    // A null member is an absent one here too, as for every other member.
    if (auto required = input.find("required"); required != input.end() && !required->is_null()) {
      if (!required->is_boolean()) fields::wrong(at, "\"required\" must be true or false");
      read.required = required->get<bool>();
    }
    workflow.inputs.push_back(std::move(read));
  });
  workflow.conditions = fields::texts(definition, "conditions", where);
  workflow.tokens = fields::texts(definition, "tokens", where);
  // fields::texts reads arrays only, so this object is walked by hand, with null again counting as
  // absent. One value that is not a string refuses the whole workflow.
  if (auto outputs = definition.find("outputs");
      outputs != definition.end() && !outputs->is_null()) {
    if (!outputs->is_object()) fields::wrong(where, "\"outputs\" must be an object of strings");
    for (const auto& [key, value] : outputs->items()) {
      if (!value.is_string()) fields::wrong(where, "\"outputs\" must be an object of strings");
      workflow.outputs[key] = value.get<std::string>();
    }
  }

  // Steps and inputs are checked apart, with the list emptied in between, so a step and an input
  // may share a name.
  std::vector<std::string> names;
  for (const Step& step : workflow.steps) names.push_back(step.name);
  requireUnique(names, where, "step");
  names.clear();
  for (const Input& input : workflow.inputs) names.push_back(input.name);
  requireUnique(names, where, "input");
  return workflow;
}

// A JSON document is read as JSON. Any other text is read as YAML, unless it begins as JSON
// does ("{" or "[") or is blank: then it is a broken JSON document, and YAML, of which JSON is
// nearly a part, would only tell it less clearly.
Result<json> readDocument(std::string_view text) {
  Result<json> definition = fields::parseDocument(text);
  if (definition) return definition;
  // parseDocument skipped the byte order mark only in its own view of the text. It has to go here
  // too, or it would be taken for the first character and a broken JSON file would be sent to the
  // YAML reader.
  std::string_view body = fields::withoutByteOrderMark(text);
  size_t first = body.find_first_not_of(" \t\r\n");
  // The test for npos comes first, because a blank text has no first character to look at. For
  // example, "  {name" begins as JSON and is refused below, while "name: x" goes on to YAML.
  bool beginsAsJson = first == std::string_view::npos || body[first] == '{' || body[first] == '[';
#ifdef TAVORI_WITH_YAML
  if (!beginsAsJson) return parseYamlDocument(body, "the workflow file");
#else
  (void)beginsAsJson;
#endif
  return fail("the workflow file is not a JSON document");
}

}  // namespace

// The catalog reader and parseWorkflowText both come through here, so a rule added to readWorkflow
// binds stored workflows as well as uploaded files.
Result<Workflow> parseWorkflow(const json& definition, const std::string& where) {
  return common::thrownAsResult<fields::FieldError>(
      [&] { return readWorkflow(definition, where); });
}

Result<Workflow> parseWorkflowText(std::string_view text) {
  // Checked before either reader runs. Left to readDocument, deeply nested JSON would be reported
  // as not being a JSON document.
  if (tavori::json::tooDeep(text)) return fail("the workflow file is nested too deeply");
  return parseWorkflow(TRY_VALUE(readDocument(text)), "workflow");
}

// Every member is written, even an empty one: a manual workflow gets "trigger": "", which
// readWorkflow accepts for that type.
nlohmann::ordered_json toJson(const Workflow& workflow) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const Step& step : workflow.steps) {
    steps.push_back({{"name", step.name}, {"action", step.action}});
  }
  nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
  for (const Input& input : workflow.inputs) {
    inputs.push_back(
        {{"name", input.name}, {"required", input.required}, {"description", input.description}});
  }
  return {{"name", workflow.name},
          {"author", workflow.author},
          {"description", workflow.description},
          {"type", workflow.type},
          {"trigger", workflow.trigger},
          {"steps", steps},
          {"inputs", inputs},
          {"conditions", workflow.conditions},
          {"tokens", workflow.tokens},
          {"outputs", workflow.outputs}};
}

// The result is searched itself, without a set, which keeps the order: steps using a/x, b/y and
// a/x give a/x, b/y. The cost grows with steps times distinct actions.
std::vector<std::string> actionsOf(const Workflow& workflow) {
  std::vector<std::string> actions;
  for (const Step& step : workflow.steps) {
    if (std::find(actions.begin(), actions.end(), step.action) == actions.end()) {
      actions.push_back(step.action);
    }
  }
  return actions;
}

}  // namespace tavori::devplatform::catalog
