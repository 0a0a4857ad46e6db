// secret create: stores a named value on the platform. The value travels only inside the
// request; nothing here prints it, and the channel masks it wherever it echoes the request.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runSecretCreate(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation secretName = textFlag(command, "secret-name");
  channel::FlagsRepresentation secretValue = textFlag(command, "secret-value");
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
