/*
 * Turns the workflow commands' arguments into what a request needs: key=value strings into a map,
 * a path into a default name, and a file into a Base64 flag. Errors in variables are returned as
 * text for the caller to show, while a path that is no file is reported here through
 * failWithOutput.
 */
#include "commands/workflow_support.h"

#include <algorithm>

#include "commands/request.h"
#include "encoding/base64.h"
#include "fs/files.h"
#include "identity/identity.h"

namespace tavori::commands {

Result<Variables> parseVariables(const std::vector<std::string>& values) {
  Variables variables;
  for (const std::string& value : values) {
    // With exactly one "=" the find below cannot miss; "a=b=c" and "a" are both refused, "a="
    // gives an empty value.
    if (std::ranges::count(value, '=') != 1) {
      return fail("[ERROR] Invalid variable: " + value + ", should be in format key=value");
    }
    size_t equals = value.find('=');
    std::string key = value.substr(0, equals);
    // Checked first because emplace would silently keep the earlier value.
    if (variables.contains(key)) return fail("[ERROR] Duplicate variable: " + key);
    variables.emplace(std::move(key), value.substr(equals + 1));
  }
  return variables;
}

std::string defaultWorkflowName(std::string_view path) {
  // The extension is looked for in the whole path, so a dot before the last "/" is none.
  size_t lastDot = path.find_last_of("./");
  std::string_view extension =
      lastDot != std::string_view::npos && path[lastDot] == '.' ? path.substr(lastDot) : "";

  std::string_view base = path;
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) {
    base = ".";
  } else if (base != "/") {
    size_t slash = base.rfind('/');
    if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
  }
  // For flows/deploy.yaml, ".yaml" comes off "deploy.yaml"; for flows.d/deploy the extension is
  // empty and nothing is removed.
  if (base.ends_with(extension)) base.remove_suffix(extension.size());
  return std::string(base);
}

Result<std::string> workflowNameFor(const cli::Command& command, const std::string& path) {
  std::string name = TRY_VALUE(command.getString("workflow-name"));
  return name.empty() ? defaultWorkflowName(path) : name;
}

Result<wire::FlagsRepresentation> workflowFileFlag(const std::string& path) {
  if (!fs::isFile(path)) return failWithOutput(path + " is not a file\n");
  std::string content = TRY_VALUE(fs::inWords(fs::readFile(path)));
  return wire::MakeFlag("workflow-file", encoding::encodeBase64(content));
}

}  // namespace tavori::commands
