#pragma once

// Workflow definitions: the files that `workflow validate` and `workflow upload` send, and the
// workflows of the catalog. The format is described in devplatform/README.md.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tavori::devplatform::catalog {

struct Step {
  std::string name;
  std::string action;  // "<store>/<action>"
};

struct Input {
  std::string name;
  bool required = true;
  std::string description;
};

struct Workflow {
  std::string name;
  std::string author;
  std::string description;
  std::string type = "manual";  // "manual" or "event"
  std::string trigger;          // required for "event"
  std::vector<Step> steps;
  std::vector<Input> inputs;
  std::vector<std::string> conditions;
  std::vector<std::string> tokens;
  std::map<std::string, std::string> outputs;  // variable -> template with {{input}} places
};

// Reads and checks one definition. The error text is the reason the workflow is not valid.
// `where` prefixes the reason ("workflow", "organizations.acme.workflows[2]").
Result<Workflow> parseWorkflow(const nlohmann::json& definition, const std::string& where);
// A workflow file: a JSON document, or a YAML one (not in the fuzz build, which has no YAML
// reader).
Result<Workflow> parseWorkflowText(std::string_view text);

nlohmann::ordered_json toJson(const Workflow& workflow);

// The actions the steps use, each once, in order of first use.
std::vector<std::string> actionsOf(const Workflow& workflow);

}  // namespace tavori::devplatform::catalog
