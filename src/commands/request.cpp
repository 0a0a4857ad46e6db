#include "commands/request.h"

#include <cstdio>

#include "identity/identity.h"
#include "render/print.h"

namespace tavori::commands {

channel::FlagsRepresentation textFlag(const cli::Command& command, const std::string& name) {
  Result<std::string> value = command.getString(name);
  if (!value) cli::exitOnError(value.error());
  return channel::MakeFlag(name, *value);
}

channel::FlagsRepresentation emailFlag() {
  Result<std::string> email = identity::GetAuthedEmail();
  if (!email) cli::exitOnError(email.error());
  return channel::MakeFlag("email", *email);
}

channel::CliResponse sendRequest(const cli::Command& command,
                                 std::optional<channel::FlagsRepresentation> flags,
                                 int64_t timeoutMs) {
  Result<channel::CliResponse> resp = channel::SendToNatsWithTimeout(
      command.parent()->name(), command.name(), std::move(flags), timeoutMs);
  if (!resp) cli::exitOnError(resp.error());
  return std::move(*resp);
}

void printFormatted(const channel::CliResponse& resp) {
  Result<void> printed = render::PrintFormatted(resp);
  if (!printed) cli::exitOnError(printed.error());
}

void printRaw(const channel::CliResponse& resp) {
  std::fwrite(resp.response.data(), 1, resp.response.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace tavori::commands
