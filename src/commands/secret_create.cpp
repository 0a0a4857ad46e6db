// secret create: stores a named value on the platform. The value travels only inside the
// request; nothing here prints it, and the channel masks it wherever it echoes the request.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "fs/files.h"
#include "terminal/terminal.h"

namespace tavori::commands {

namespace {

// The line typed at the prompt, with the echo off. Lines pasted at once are refused whole: the
// first alone is not the value that was given.
Result<std::string> readTyped() {
  Result<terminal::HiddenLine> typed = terminal::readHidden("Secret value: ");
  if (!typed) return fail("error reading the secret value: " + typed.error().message);
  if (typed->moreWasWaiting) {
    return fail(
        "a secret value of more than one line cannot be typed at the prompt; give it on "
        "standard input from a file or a pipe: tavori-cli secret create -n NAME -v - < FILE");
  }
  return std::move(typed->text);
}

// "-" stands for standard input, so that the value shows neither in the process list nor in
// the shell's history: typed at a terminal, or piped. One line end closes what was piped in;
// it is no part of it.
Result<std::string> readSecretValue(const cli::Command& command) {
  std::string value = TRY_VALUE(command.getString("secret-value"));
  if (value != "-") return value;
  std::string input;
  if (terminal::isTerminal(stdin)) {
    input = TRY_VALUE(readTyped());
  } else {
    Result<std::string> piped = fs::readStandardInput();
    if (!piped) return fail("error reading the secret value: " + piped.error().message);
    input = std::move(*piped);
    if (input.ends_with("\r\n")) {
      input.resize(input.size() - 2);
    } else if (input.ends_with('\n')) {
      input.pop_back();
    }
  }
  // An empty input is a pipe or a variable gone wrong, never a secret somebody meant.
  if (input.empty()) return fail("no secret value on standard input");
  TRY(checkUtf8(input, "the secret value from standard input"));
  return input;
}

Result<void> runSecretCreate(const cli::Call& call) {
  wire::FlagsRepresentation secretName = TRY_VALUE(textFlags(call.command, {"secret-name"}));
  std::string secretValue = TRY_VALUE(readSecretValue(call.command));
  wire::FlagsRepresentation flags =
      wire::MakeFlags({secretName, wire::MakeFlag("secret-value", std::move(secretValue))});

  return sendAndPrint(call, std::move(flags));
}

}  // namespace

cli::CommandSpec secretCreate() {
  return {
      .use = "create",
      .shortHelp = "creates a new Tavori secret",
      .longHelp = "Creates a Tavori secret with the given name and value.",
      .rule = cli::PositionalRule::Any,
      .handler = runSecretCreate,
      .flagSpecs = {{.name = "secret-name",
                     .shorthand = 'n',
                     .usage = "the name of the secret to create",
                     .required = true},
                    {.name = "secret-value",
                     .shorthand = 'v',
                     .usage = "the secret value",
                     .required = true}},
  };
}

}  // namespace tavori::commands
