#include "commands/request.h"

#include "render/print.h"

namespace tavori::commands {

Result<wire::FlagsRepresentation> textFlags(const cli::Command& command,
                                            std::initializer_list<const char*> names) {
  wire::FlagsRepresentation flags = wire::FlagsRepresentation::object();
  for (const char* name : names) flags[name] = TRY_VALUE(command.getString(name));
  return flags;
}

Result<wire::FlagsRepresentation> emailFlag(const identity::Session& session) {
  return wire::MakeFlag("email", TRY_VALUE(session.email()));
}

Result<wire::CliResponse> sendRequest(const cli::Call& call, const identity::Session& session,
                                      std::optional<wire::FlagsRepresentation> flags,
                                      int64_t timeoutMs) {
  return channel::SendToNatsWithTimeout(session, call.streams.out, call.command.parent()->name(),
                                        call.command.name(), std::move(flags), timeoutMs);
}

Result<wire::CliResponse> sendRequest(const cli::Call& call,
                                      std::optional<wire::FlagsRepresentation> flags,
                                      int64_t timeoutMs) {
  return sendRequest(call, identity::loadSession(), std::move(flags), timeoutMs);
}

Result<void> printFormatted(const cli::Call& call, const wire::CliResponse& resp) {
  return render::PrintFormatted(resp, call.streams);
}

Result<void> sendAndPrint(const cli::Call& call, const identity::Session& session,
                          std::optional<wire::FlagsRepresentation> flags) {
  return printFormatted(call, TRY_VALUE(sendRequest(call, session, std::move(flags))));
}

Result<void> sendAndPrint(const cli::Call& call, std::optional<wire::FlagsRepresentation> flags) {
  return printFormatted(call, TRY_VALUE(sendRequest(call, std::move(flags))));
}

void printRaw(const cli::Call& call, const wire::CliResponse& resp) {
  call.print(resp.response + "\n");
}

}  // namespace tavori::commands
