#pragma once

// A command tree shaped like the program's, whose handlers record their calls, and a runner
// that captures what the framework writes.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace tavori::cli::testtree {

struct Outcome {
  std::optional<Error> error;
  std::string out;
  std::string err;
};

inline Outcome run(Command& root, const std::vector<std::string>& args) {
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0;
  size_t errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  Outcome result{execute(root, args, {out, err}), "", ""};
  std::fclose(out);
  std::fclose(err);
  result.out.assign(outText, outSize);
  result.err.assign(errText, errSize);
  std::free(outText);
  std::free(errText);
  return result;
}

inline std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : "|") + item;
  return text;
}

class TestTree {
 public:
  Command root, action, actionStore, auth, event, integration, policy, repo, secret, workflow;
  Command workflowExecute, workflowList, workflowValidate, workflowHidden, secretCreate;
  std::vector<std::string> calls;  // "<command path> [<args joined by |>]"

  TestTree() {
    root.use = "tavori-cli";
    root.shortHelp = "Tavori util";
    root.longHelp =
        "\nTavori CLI is a utility to communicate with tavorium services.\nIt runs and manages "
        "workflows, actions, policies, secrets and integrations on the Tavori platform.";
    root.rule = PositionalRule::None;
    root.addFlag({.name = "version",
                  .shorthand = 'v',
                  .type = FlagType::Bool,
                  .defaultValue = "false",
                  .usage = "Print version and exit"});
    record(root);

    group(action, "action", "ac", "Action Operations");
    group(actionStore, "action-store", "as", "Action Store Operations");
    group(auth, "auth", "", "Authenticate with Tavori");
    group(event, "event", "ev", "event domain");
    group(integration, "integration", "int", "Integrations domain");
    group(policy, "policy", "po", "Policies domain");
    group(repo, "repo", "", "Git Repository Operations");
    group(secret, "secret", "sec", "Secrets domain");
    group(workflow, "workflow", "wf", "Workflows domain");
    workflow.longHelp =
        "Tavori Workflows are a series of tavori actions (possibly requiring a user "
        "interaction).";

    workflowExecute.use = "execute";
    workflowExecute.shortHelp = "execute an existing workflow";
    workflowExecute.longHelp =
        "execute an existing workflow in a non interactive mode,\nAll interactive variables "
        "should be pre-provided in the form of --var key=value...\n";
    workflowExecute.rule = PositionalRule::None;
    workflowExecute.addFlag({.name = "var",
                             .shorthand = 'v',
                             .type = FlagType::StringList,
                             .defaultValue = "[]",
                             .usage = "variables to be passed to the workflow, format: key=value"});
    workflowExecute.addFlag(
        {.name = "workflow-name", .shorthand = 'n', .usage = "the workflow to be executed"});
    leaf(workflow, workflowExecute);

    workflowList.use = "list";
    workflowList.aliases = {"ls"};
    workflowList.shortHelp = "list workflows";
    workflowList.addFlag({.name = "output", .shorthand = 'o', .usage = "output format"});
    leaf(workflow, workflowList);

    workflowValidate.use = "validate <file>";
    workflowValidate.aliases = {"val"};
    workflowValidate.shortHelp = "validate a workflow file";
    workflowValidate.rule = PositionalRule::ExactlyOne;
    workflowValidate.fileArgs = true;
    workflowValidate.addFlag(
        {.name = "schema", .shorthand = 's', .usage = "schema file", .fileName = true});
    leaf(workflow, workflowValidate);

    workflowHidden.use = "internal-maintenance-task";
    workflowHidden.shortHelp = "not for users";
    workflowHidden.hidden = true;
    leaf(workflow, workflowHidden);

    secretCreate.use = "create";
    secretCreate.shortHelp = "create a secret";
    secretCreate.addFlag({.name = "value", .shorthand = 'x', .usage = "secret value"});
    secretCreate.addFlag({.name = "name", .shorthand = 'n', .usage = "secret name"});
    secretCreate.addFlag({.name = "force", .type = FlagType::Bool, .usage = "replace"});
    secretCreate.markRequired("value");
    secretCreate.markRequired("name");
    leaf(secret, secretCreate);
  }
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

 private:
  void record(Command& command) {
    command.handler = [this](Command& self, const std::vector<std::string>& args) {
      calls.push_back(self.commandPath() + " [" + joined(args) + "]");
    };
  }

  void group(Command& command, const std::string& use, const std::string& alias,
             const std::string& shortHelp) {
    command.use = use;
    if (!alias.empty()) command.aliases = {alias};
    command.shortHelp = shortHelp;
    record(command);
    root.addCommand(command);
  }

  void leaf(Command& parent, Command& command) {
    record(command);
    parent.addCommand(command);
  }
};

}  // namespace tavori::cli::testtree
