// Dispatch of one command line and the failure convention.

#include <unistd.h>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

void write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

void ensureHelpFlags(Command& command) {
  ensureHelpFlag(command);
  for (Command* child : command.children()) ensureHelpFlags(*child);
}

std::optional<Error> checkPositionals(const Command& command,
                                      const std::vector<std::string>& args) {
  switch (command.rule) {
    case PositionalRule::Any:
      break;
    case PositionalRule::None:
      if (!args.empty()) {
        return Error{"unknown command " + quoteText(args[0]) + " for " +
                     quoteText(command.commandPath())};
      }
      break;
    case PositionalRule::ExactlyOne:
      if (args.size() != 1) {
        return Error{"accepts 1 arg(s), received " + std::to_string(args.size())};
      }
      break;
  }
  return std::nullopt;
}

std::optional<Error> checkRequired(const Command& command) {
  std::string missing;
  for (const auto& [name, state] : command.flags()) {
    if (state.declared.required && !state.changed)
      missing += (missing.empty() ? "\"" : ", \"") + name + "\"";
  }
  if (missing.empty()) return std::nullopt;
  return Error{"required flag(s) " + missing + " not set"};
}

// A dispatch error is shown with the usage of the command it concerns.
std::optional<Error> reportWithUsage(Command& command, Error error, std::FILE* err) {
  write(err, "Error: " + error.message + "\n");
  write(err, command.usageText() + "\n");
  return error;
}

}  // namespace

Invocation& currentInvocation() {
  static Invocation invocation;
  return invocation;
}

std::optional<Error> execute(Command& root, const std::vector<std::string>& args, Streams streams) {
  addDefaultCommands(root);
  ensureHelpFlags(root);
  Target target = findTarget(root, args);
  Command& command = *target.command;
  currentInvocation() = {streams, target.calledAs};

  if (command.flagParsingDisabled) {
    if (command.handler) command.handler(command, target.words);
    return std::nullopt;
  }
  auto positionals = parseFlags(command, target.words);
  if (!positionals) return reportWithUsage(command, positionals.error(), streams.err);

  bool helpAsked = command.getBool("help").value_or(false);
  if (helpAsked || !command.handler) {
    write(streams.out, command.helpText());
    return std::nullopt;
  }
  if (auto error = checkPositionals(command, *positionals)) {
    return reportWithUsage(command, *error, streams.err);
  }
  if (auto error = checkRequired(command)) return reportWithUsage(command, *error, streams.err);

  command.handler(command, *positionals);
  return std::nullopt;
}

void exitOnError(const std::optional<Error>& error) {
  if (error) exitOnError(*error);
}

void exitOnError(const Error& error) {
  write(stderr, "Error: " + error.message + "\n");
  exitProcess(1);
}

void exitProcess(int status) {
  std::fflush(nullptr);
  // Static destructors would race with the NATS client's own threads.
  _exit(status);
}

}  // namespace tavori::cli
