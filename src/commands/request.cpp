#include "commands/request.h"

#include "render/print.h"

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
  return channel::SendToNatsWithTimeout(session, call.streams.out, call.command.parent()->name(),
                                        call.command.name(), std::move(flags), timeoutMs);
}

Result<channel::CliResponse> sendRequest(const cli::Call& call,
                                         std::optional<channel::FlagsRepresentation> flags,
                                         int64_t timeoutMs) {
  return sendRequest(call, identity::loadSession(), std::move(flags), timeoutMs);
}

Result<void> printFormatted(const cli::Call& call, const channel::CliResponse& resp) {
  return render::PrintFormatted(resp, {.out = call.streams.out, .err = call.streams.err});
}

void printRaw(const cli::Call& call, const channel::CliResponse& resp) {
  call.print(resp.response + "\n");
}

}  // namespace tavori::commands
