// secret delete -n <secret>: removes a secret from the platform.

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

void runSecretDelete(cli::Command& command, const std::vector<std::string>&) {
  channel::FlagsRepresentation flags = channel::MakeFlags({textFlag(command, "secret-name")});

  channel::CliResponse resp = sendRequest(command, std::move(flags));

  printFormatted(resp);
}

}  // namespace

cli::Command secretDelete = cli::CommandSpec{
    .use = "delete",
    .shortHelp = "deletes an existing Tavori secret",
    .longHelp = "Deletes an existing Tavori secret with the given name.",
    .rule = cli::PositionalRule::Any,
    .handler = runSecretDelete,
    .flagSpecs = {{.name = "secret-name",
                   .shorthand = 'n',
                   .usage = "the name of the secret to delete",
                   .required = true}},
};

}  // namespace tavori::commands
