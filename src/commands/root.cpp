#include "commands/root.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "identity/profile.h"
#include "json/json.h"
#include "terminal/terminal.h"
#include "version.h"

namespace tavori::commands {

namespace {

Result<void> runRoot(const cli::Call& call) {
  if (TRY_VALUE(cli::printedVersion(call, kVersion))) return {};
  call.print(call.command.helpText());
  return {};
}

}  // namespace

cli::CommandSpec rootCmd() {
  return {
      .use = "tavori-cli",
      .shortHelp = "Tavori util",
      .longHelp =
          "\n"
          "Tavori CLI is a utility to communicate with tavorium services.\n"
          "It runs and manages workflows, actions, policies, secrets and integrations on "
          "the Tavori platform.",
      .rule = cli::PositionalRule::None,
      .handler = runRoot,
      .flagSpecs = {cli::versionFlag()},
  };
}

namespace {

// The streams, told how this run shows things: whether a person watches each of them, and what
// TAVORI_OUTPUT and TAVORI_DEBUG say, read here once for the whole run. TAVORI_PROFILE is read
// with them, for the identity.
Streams forThisRun(Streams streams) {
  identity::readProfileSetting();
  streams.colourOut = terminal::colourFor(streams.out);
  streams.colourErr = terminal::colourFor(streams.err);
  streams.format = readOutputFormat();
  streams.debug = readDebugSwitch();
  return streams;
}

}  // namespace

int run(const std::vector<std::string>& args, Streams streams) {
  std::unique_ptr<cli::Command> tree = buildTreeFor(args);
  return cli::execute(*tree, args, forThisRun(streams));
}

void Execute(int argc, char** argv) {
  // A reply's values may be as deep as values may be: the command runs where walking them fits.
  // The tree is left to the end of the process, which comes right after: exitProcess runs no
  // static destructor. Taking its commands and flags apart one by one cost 50,000 instructions,
  // about 1% of a request's.
  static std::unique_ptr<cli::Command> tree;
  int status = json::runWithStackForDeepValues([argc, argv] {
    std::vector<std::string> args(argv + 1, argv + argc);
    tree = buildTreeFor(args);
    return cli::execute(*tree, args, forThisRun({}));
  });
  cli::exitProcess(status);
}

}  // namespace tavori::commands
