// secret create: stores a named value on the platform. The value travels only inside the
// request; nothing here prints it, and the channel masks it wherever it echoes the request.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"
#include "identity/files.h"

namespace tavori::commands {

namespace {

// "-" stands for standard input, so that the value shows neither in the process list nor in
// the shell's history. One line end closes what was typed or piped in; it is no part of it.
std::string readSecretValue(const cli::Command& command) {
  Result<std::string> value = command.getString("secret-value");
  if (!value) cli::exitOnError(value.error());
  if (*value != "-") return std::move(*value);
  Result<std::string> input = identity::readStandardInput();
  if (!input) cli::exitOnError(Error{"error reading the secret value: " + input.error().message});
  if (input->ends_with("\r\n")) {
    input->resize(input->size() - 2);
  } else if (input->ends_with('\n')) {
    input->pop_back();
  }
  return std::move(*input);
}

void runSecretCreate(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation secretName = textFlag(command, "secret-name");
  channel::FlagsRepresentation secretValue =
      channel::MakeFlag("secret-value", readSecretValue(command));
  channel::FlagsRepresentation flags = channel::MakeFlags({secretName, secretValue});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command secretCreate = cli::CommandSpec{
    .use = "create",
    .shortHelp = "creates a new Tavori secret",
    .longHelp = "Creates a Tavori secret with the given name and value.",
    .rule = cli::PositionalRule::Any,
    .handler = runSecretCreate,
    .flagSpecs =
        {{.name = "secret-name",
          .shorthand = 'n',
          .usage = "the name of the secret to create",
          .required = true},
         {.name = "secret-value", .shorthand = 'v', .usage = "the secret value", .required = true}},
};

}  // namespace tavori::commands
