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

// A dispatch error is first shown with the usage of the command it concerns.
Result<void> withUsage(Command& command, Result<void> checked, std::FILE* err) {
  if (!checked) write(err, "Error: " + checked.error().message + "\n" + command.usageText() + "\n");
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
  if (!positionals) return withUsage(command, std::unexpected(positionals.error()), streams.err);

  bool helpAsked = command.getBool("help").value_or(false);
  if (helpAsked || !command.handler) {
    write(streams.out, command.helpText());
    return {};
  }
  TRY(withUsage(command, checkPositionals(command, *positionals), streams.err));
  TRY(withUsage(command, checkRequired(command), streams.err));
  return command.handler(Call{command, *positionals, streams, target.calledAs});
}

}  // namespace

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int execute(Command& root, const std::vector<std::string>& args, Streams streams) {
  Result<void> ran = dispatch(root, args, streams);
  return ran ? 0 : showError(ran.error(), streams);
}

int showError(const Error& error, Streams streams) {
  if (error.shown == Shown::AsOutput) {
    write(streams.out, error.message);
  } else if (error.shown == Shown::AsReport) {
    write(streams.err, error.message);
  } else {
    write(streams.err, "Error: " + error.message + "\n");
  }
  return error.status;
}

void exitOnError(const Error& error) { exitProcess(showError(error)); }

void exitProcess(int status) {
  std::fflush(nullptr);
  // Static destructors would race with the NATS client's own threads.
  _exit(status);
}

}  // namespace tavori::cli
