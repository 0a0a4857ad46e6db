// action-store add: registers an action store (an image built with the tavori sdk) with the
// platform. Checking the image can take minutes, hence the long reply limit.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/request.h"

namespace tavori::commands {

namespace {

constexpr int64_t kAddTimeoutMs = 280'000;

// Sends the three flags and reports in two stages, before and after the wait. It reads no
// positional words.
Result<void> runActionStoreAdd(const cli::Call& call) {
  wire::FlagsRepresentation flags =
      TRY_VALUE(textFlags(call.command, {"image-url", "store-name", "store-path"}));

  // Progress text is left out under JSON output, so that what is printed there is not mixed with
  // prose.
  if (!call.streams.jsonOutput()) call.print("checking action store...\n");
  // The longer limit goes in here, 280 seconds; a request that fails outright returns from this
  // line.
  wire::CliResponse resp = TRY_VALUE(sendRequest(call, std::move(flags), kAddTimeoutMs));

  // A reply can arrive and still carry the platform's error, so this is checked apart from the
  // request's own failure, and before success is announced.
  if (!resp.error.empty()) return failWithOutput("Error:" + resp.error + "\n");
  if (!call.streams.jsonOutput()) call.print("Action store added successfully\n");
  return printFormatted(call, resp);
}

}  // namespace

// Image and store name are required, the path is not; the names here must match those the handler
// passes to textFlags.
cli::CommandSpec actionStoreAddCmd() {
  return {
      .use = "add",
      .shortHelp = "add an existing action to an action store",
      .rule = cli::PositionalRule::Any,
      .handler = runActionStoreAdd,
      .flagSpecs = {{.name = "image-url",
                     .shorthand = 'i',
                     .usage = "the url of the action store (it should be a docker image build with "
                              "tavori sdk)",
                     .required = true},
                    {.name = "store-name",
                     .shorthand = 's',
                     .usage = "the name of the action store",
                     .required = true},
                    {.name = "store-path",
                     .shorthand = 'p',
                     .usage = "path in which you'd like to store the action (optional)"}},
  };
}

}  // namespace tavori::commands
