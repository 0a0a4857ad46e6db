// The commands every program gets: help, completion with one subcommand per shell, and the
// hidden command the completion scripts ask for candidates.

#include <algorithm>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

// Gives a root command its built-in children: help, completion with a subcommand per shell, and
// the hidden command that answers completion requests. addDefaultCommands skips each one whose
// name the root already has, so a program can bring its own and a repeated call adds no
// duplicates. The handlers find the command tree through their parent at run time. A generated
// script later calls the hidden command, which passes the typed words to complete and prints the
// candidates.
bool hasChild(const Command& parent, std::string_view name) {
  return std::ranges::any_of(parent.children(),
                             [&](const auto& child) { return child->name() == name; });
}

void addHelpCommand(Command& root, const std::string& program) {
  root.addCommand({
      .use = "help [command]",
      .shortHelp = "Help about any command",
      .longHelp = "Help provides help for any command in the application.\nSimply type " + program +
                  " help [path to command] for full details.",
      .handler = [](const Call& call) -> Result<void> {
        // The arguments are a command path looked up from the root, so "help a b" shows the help
        // of "b" under "a".
        call.print(findTarget(*call.command.parent(), call.args).command->helpText());
        return {};
      },
  });
}

// The completion command has no handler of its own, so dispatch answers it with its help text.
void addCompletionCommand(Command& root, const std::string& program) {
  Command& completion = root.addCommand({
      .use = "completion",
      .shortHelp = "Generate the autocompletion script for the specified shell",
      .longHelp = "Generate the autocompletion script for " + program +
                  " for the specified shell.\nSee each sub-command's help for details on how to "
                  "use the generated script.\n",
  });
  // These names must match the ones completionScript and completionHelp compare with. The handler
  // copies `shell` and `program` because it runs after this loop has ended.
  for (std::string shell : {"bash", "zsh", "fish", "powershell"}) {
    completion.addCommand({
        .use = shell,
        .shortHelp = "Generate the autocompletion script for " + shell,
        .longHelp = completionHelp(shell, program),
        .rule = PositionalRule::None,
        .handler = [shell, program](const Call& call) -> Result<void> {
          bool descriptions = !call.command.getBool("no-descriptions").value_or(false);
          call.print(completionScript(shell, program, descriptions));
          return {};
        },
        .flagSpecs = {{.name = "no-descriptions",
                       .type = FlagType::Bool,
                       .defaultValue = "false",
                       .usage = "disable completion descriptions"}},
    });
  }
}

// Flag parsing is off so that unfinished words such as "--na" reach complete as typed instead of
// failing as unknown flags.
void addCompleteRequestCommand(Command& root) {
  root.addCommand({
      .use = std::string(kCompleteRequest) + " [command-line]",
      .aliases = {std::string(kCompleteRequestNoDesc)},
      .shortHelp = "Request shell completion choices for the specified command-line",
      .handler = [](const Call& call) -> Result<void> {
        bool descriptions = call.calledAs != kCompleteRequestNoDesc;
        Completion completion = complete(*call.command.parent(), call.args);
        std::string answer;
        for (const Candidate& candidate : completion.candidates) {
          answer += candidate.name;
          // Only the first line of a description is sent, since the scripts would read a second
          // line as another candidate.
          std::string note = candidate.description.substr(0, candidate.description.find('\n'));
          if (descriptions && !note.empty()) answer += "\t" + note;
          answer += "\n";
        }
        // The directive line is written even with no candidates, as in ":4"; the scripts discard
        // an answer that lacks it.
        call.print(answer + ":" + std::to_string(completion.directive) + "\n");
        return {};
      },
      .hidden = true,
      .flagParsingDisabled = true,
  });
}

}  // namespace

void addDefaultCommands(Command& root) {
  std::string program = root.name();
  if (!hasChild(root, "help")) addHelpCommand(root, program);
  if (!hasChild(root, "completion")) addCompletionCommand(root, program);
  if (!hasChild(root, kCompleteRequest)) addCompleteRequestCommand(root);
}

}  // namespace tavori::cli
