#include "commands/request.h"

#include "render/document.h"
#include "render/print.h"
#include "terminal/progress.h"

namespace tavori::commands {

Result<channel::FlagsRepresentation> textFlags(const cli::Command& command,
                                               std::initializer_list<const char*> names) {
  channel::FlagsRepresentation flags = channel::FlagsRepresentation::object();
  for (const char* name : names) flags[name] = TRY_VALUE(command.getString(name));
  return flags;
}

Result<channel::FlagsRepresentation> emailFlag(const identity::Session& session) {
  return channel::MakeFlag("email", TRY_VALUE(session.email()));
}

Result<channel::CliResponse> sendRequest(const cli::Call& call, const identity::Session& session,
                                         std::optional<channel::FlagsRepresentation> flags,
                                         int64_t timeoutMs) {
  TRY(outputFormat());  // a format nobody can read is refused before anything is sent
  const std::string& group = call.command.parent()->name();
  terminal::Progress waiting(
      call.streams.err, "waiting for the platform (" + group + " " + call.command.name() + ")…");
  return channel::SendToNatsWithTimeout(session, sideStream(call), group, call.command.name(),
                                        std::move(flags), timeoutMs);
}

Result<channel::CliResponse> sendRequest(const cli::Call& call,
                                         std::optional<channel::FlagsRepresentation> flags,
                                         int64_t timeoutMs) {
  return sendRequest(call, identity::loadSession(), std::move(flags), timeoutMs);
}

Result<void> printFormatted(const cli::Call& call, const channel::CliResponse& resp) {
  render::Output output{
      .out = call.streams.out, .err = call.streams.err, .colour = call.streams.colourOut};
  return jsonOutput() ? render::PrintDocument(resp, output) : render::PrintFormatted(resp, output);
}

void printRaw(const cli::Call& call, const channel::CliResponse& resp) {
  if (jsonOutput()) return printDocument(call, resp.response, "null");
  call.print(resp.response + "\n");
}

void printDocument(const cli::Call& call, std::string_view raw, std::string_view whenNull) {
  render::printRawDocument(call.streams.out, raw, whenNull);
}

std::unexpected<Error> failWithReport(std::string text) {
  if (!jsonOutput()) return failWithOutput(std::move(text));
  return std::unexpected(Error{std::move(text), Shown::AsReport});
}

std::FILE* sideStream(const cli::Call& call) {
  return jsonOutput() ? call.streams.err : call.streams.out;
}

}  // namespace tavori::commands
