#pragma once

// What the leaf commands share: flags read into request entries, one request sent under the
// command's group and own name, and the two ways a reply is printed.

#include <cstdint>
#include <optional>
#include <string>

#include "channel/channel.h"
#include "cli/command.h"

namespace tavori::commands {

// The one-entry map of the text flag `name`, keyed by the flag's long name.
channel::FlagsRepresentation textFlag(const cli::Command& command, const std::string& name);

// The one-entry map "email": the signed-in user's address. Without one the command ends.
channel::FlagsRepresentation emailFlag();

// Sends the request of `command`: its group's name and its own, whatever alias was typed.
// A failure ends the command.
channel::CliResponse sendRequest(const cli::Command& command,
                                 std::optional<channel::FlagsRepresentation> flags,
                                 int64_t timeoutMs = channel::kReplyTimeoutMs);

// The reply by its type. One that cannot be shown ends the command with the renderer's
// message, after whatever the renderer printed before it failed.
void printFormatted(const channel::CliResponse& resp);

// The payload's raw JSON text, exactly as it came, and a line feed.
void printRaw(const channel::CliResponse& resp);

}  // namespace tavori::commands
