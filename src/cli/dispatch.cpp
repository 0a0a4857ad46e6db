// Dispatch of one command line and the failure convention.

#include <unistd.h>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

void ensureHelpFlags(Command& command) {
  ensureHelpFlag(command);
  for (const auto& child : command.children()) ensureHelpFlags(*child);
}

Result<void> checkPositionals(const Command& command, const std::vector<std::string>& args) {
  switch (command.rule) {
    case PositionalRule::Any:
      break;
    case PositionalRule::None:
      if (!args.empty()) {
        return fail("unknown command " + quoteText(args[0]) + " for " +
                    quoteText(command.commandPath()));
      }
      break;
    case PositionalRule::ExactlyOne:
      if (args.size() != 1)
        return fail("accepts 1 arg(s), received " + std::to_string(args.size()));
      break;
  }
  return {};
}

Result<void> checkRequired(const Command& command) {
  std::string missing;
  for (const auto& [name, state] : command.flags()) {
    if (state.declared.required && !state.changed)
      missing += (missing.empty() ? "\"" : ", \"") + name + "\"";
  }
  if (missing.empty()) return {};
  return fail("required flag(s) " + missing + " not set");
}

// A dispatch error is shown with the usage of the command it concerns.
Result<void> withUsage(Command& command, Result<void> checked) {
  if (!checked) checked.error().usage = command.usageText();
  return checked;
}

Result<void> dispatch(Command& root, const std::vector<std::string>& args, Streams streams) {
  addDefaultCommands(root);
  // The walk gives each command on its way its help flag; the others need one only when a
  // command that reads its words itself (completion) may look at any of them.
  Target target = findTarget(root, args);
  Command& command = *target.command;

  if (command.flagParsingDisabled) {
    ensureHelpFlags(root);
    if (!command.handler) return {};
    return command.handler(Call{command, target.words, streams, target.calledAs});
  }
  auto positionals = parseFlags(command, target.words);
  if (!positionals) return withUsage(command, std::unexpected(positionals.error()));

  bool helpAsked = command.getBool("help").value_or(false);
  if (helpAsked || !command.handler) {
    write(streams.out, command.helpText());
    return {};
  }
  TRY(withUsage(command, checkPositionals(command, *positionals)));
  TRY(withUsage(command, checkRequired(command)));
  return command.handler(Call{command, *positionals, streams, target.calledAs});
}

}  // namespace

int execute(Command& root, const std::vector<std::string>& args, Streams streams) {
  Result<void> ran = dispatch(root, args, streams);
  return ran ? 0 : showError(ran.error(), streams);
}

namespace {

// An error line's labels in red: "Error:", and a one-word label of the message's own that ends
// the same way ("tavori Error: ..."). Only the escapes are added; the words stay as they are.
std::string paintedLabels(const std::string& message) {
  auto red = [](std::string_view text) { return "\033[31m" + std::string(text) + "\033[0m"; };
  std::string line = red("Error:") + " ";
  size_t label = message.find("Error:");
  bool ownLabel = label != std::string::npos && label > 0 && message[label - 1] == ' ' &&
                  message.find(' ') == label - 1;
  if (!ownLabel) return line + message;
  size_t end = label + std::string_view("Error:").size();
  return line + red(std::string_view(message).substr(0, end)) + message.substr(end);
}

}  // namespace

int showError(const Error& error, Streams streams) {
  // In JSON output standard output is kept for the answer's document: every failure, the
  // framework's own included, is shown on standard error instead.
  std::FILE* output = streams.jsonOutput() ? streams.err : streams.out;
  bool outputColour = streams.jsonOutput() ? streams.colourErr : streams.colourOut;
  // The "Error:" labels are red where a person watches.
  auto errorLine = [&error](bool colour) {
    return colour ? paintedLabels(error.message) : "Error: " + error.message;
  };
  switch (error.shown) {
    case Shown::AsOutput:
      write(output, error.message);
      break;
    case Shown::AsErrorOnOutput: {
      std::string line = errorLine(outputColour);
      write(output, error.usage.empty() ? line : line + "\n" + error.usage);
      break;
    }
    case Shown::AsError: {
      // A command line's error: the line, the usage and a blank line, then the line again.
      std::string line = errorLine(streams.colourErr);
      if (!error.usage.empty()) streams.printError(line + "\n" + error.usage + "\n");
      streams.printError(line + "\n");
      break;
    }
  }
  return error.status;
}

void exitProcess(int status) {
  std::fflush(nullptr);
  // Static destructors would race with the NATS client's own threads.
  _exit(status);
}

}  // namespace tavori::cli
