// The commands every program gets: help, completion with one subcommand per shell, and the
// hidden command the completion scripts ask for candidates.

#include <algorithm>
#include <deque>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

void write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), currentInvocation().streams.out);
}

// The framework owns its default commands; the program's own ones are its singletons.
Command& newCommand() {
  static std::deque<Command> owned;
  return owned.emplace_back();
}

bool hasChild(const Command& parent, std::string_view name) {
  return std::ranges::any_of(parent.children(),
                             [&](const Command* child) { return child->name() == name; });
}

Command& helpCommand(const std::string& program) {
  Command& help = newCommand();
  help.use = "help [command]";
  help.shortHelp = "Help about any command";
  help.longHelp = "Help provides help for any command in the application.\nSimply type " + program +
                  " help [path to command] for full details.";
  help.handler = [](Command& self, const std::vector<std::string>& args) {
    write(findTarget(*self.parent(), args).command->helpText());
  };
  return help;
}

Command& completionCommand(const std::string& program) {
  Command& completion = newCommand();
  completion.use = "completion";
  completion.shortHelp = "Generate the autocompletion script for the specified shell";
  completion.longHelp = "Generate the autocompletion script for " + program +
                        " for the specified shell.\nSee each sub-command's help for details on "
                        "how to use the generated script.\n";
  for (std::string shell : {"bash", "zsh", "fish", "powershell"}) {
    Command& script = newCommand();
    script.use = shell;
    script.shortHelp = "Generate the autocompletion script for " + shell;
    script.longHelp = completionHelp(shell, program);
    script.rule = PositionalRule::None;
    script.addFlag({.name = "no-descriptions",
                    .type = FlagType::Bool,
                    .defaultValue = "false",
                    .usage = "disable completion descriptions"});
    script.handler = [shell, program](Command& self, const std::vector<std::string>&) {
      bool descriptions = !self.getBool("no-descriptions").value_or(false);
      write(completionScript(shell, program, descriptions));
    };
    completion.addCommand(script);
  }
  return completion;
}

Command& completeRequestCommand() {
  Command& request = newCommand();
  request.use = std::string(kCompleteRequest) + " [command-line]";
  request.aliases = {std::string(kCompleteRequestNoDesc)};
  request.shortHelp = "Request shell completion choices for the specified command-line";
  request.hidden = true;
  request.flagParsingDisabled = true;
  request.handler = [](Command& self, const std::vector<std::string>& words) {
    bool descriptions = currentInvocation().calledAs != kCompleteRequestNoDesc;
    Completion completion = complete(*self.parent(), words);
    std::string answer;
    for (const Candidate& candidate : completion.candidates) {
      answer += candidate.name;
      std::string note = candidate.description.substr(0, candidate.description.find('\n'));
      if (descriptions && !note.empty()) answer += "\t" + note;
      answer += "\n";
    }
    write(answer + ":" + std::to_string(completion.directive) + "\n");
  };
  return request;
}

}  // namespace

void addDefaultCommands(Command& root) {
  std::string program = root.name();
  if (!hasChild(root, "help")) root.addCommand(helpCommand(program));
  if (!hasChild(root, "completion")) root.addCommand(completionCommand(program));
  if (!hasChild(root, kCompleteRequest)) root.addCommand(completeRequestCommand());
}

}  // namespace tavori::cli
