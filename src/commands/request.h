#pragma once

// What the leaf commands share: flags read into request entries, one request sent under the
// command's group and own name, and the two ways a reply is printed.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "channel/channel.h"
#include "cli/command.h"
#include "identity/identity.h"

namespace tavori::commands {

// What every request command checks before its own work, so that nothing is printed, read or
// sent before it: the profile (checkProfile), that TAVORI_OUTPUT names a format, and that each flag
// value and argument given is UTF-8 text. What the user gives goes out exactly as given, or not at
// all.
Result<void> checkBeforeRequest(const cli::Call& call);

// Under a profile: that its name is one, and that NATS_URL, when set, names the servers it signed
// in to, so that its token goes to no others.
Result<void> checkProfile();

// Refuses a text read for a request (a secret from standard input) that is not UTF-8 text;
// `what` names it in the error. A workflow file needs no such check: it travels in Base64,
// its bytes unchanged whatever they are.
Result<void> checkUtf8(std::string_view text, const std::string& what);

// The map of the text flags `names`, each keyed by its long name.
Result<wire::FlagsRepresentation> textFlags(const cli::Command& command,
                                            std::initializer_list<const char*> names);

// The one-entry map "email": the signed-in user's address.
Result<wire::FlagsRepresentation> emailFlag(const identity::Session& session);

// Sends the request of the call's command: its group's name and its own, whatever alias was
// typed, as the session's user. Without a session given, the identity is read now.
Result<wire::CliResponse> sendRequest(const cli::Call& call, const identity::Session& session,
                                      std::optional<wire::FlagsRepresentation> flags,
                                      int64_t timeoutMs = channel::kReplyTimeoutMs);
Result<wire::CliResponse> sendRequest(const cli::Call& call,
                                      std::optional<wire::FlagsRepresentation> flags,
                                      int64_t timeoutMs = channel::kReplyTimeoutMs);

// The usual handler's work once its flags are read: the request sent, the reply printed by its
// type.
Result<void> sendAndPrint(const cli::Call& call, const identity::Session& session,
                          std::optional<wire::FlagsRepresentation> flags);
Result<void> sendAndPrint(const cli::Call& call, std::optional<wire::FlagsRepresentation> flags);

// The reply by its type. One that cannot be shown fails with the renderer's message, after
// whatever the renderer printed before it failed.
Result<void> printFormatted(const cli::Call& call, const wire::CliResponse& resp);

// The payload's raw JSON text, exactly as it came, and a line feed.
void printRaw(const cli::Call& call, const wire::CliResponse& resp);

// In JSON output, the answer: a raw JSON value compacted on one line, `whenNull` for a payload
// that is null or absent.
void printDocument(const cli::Call& call, std::string_view raw, std::string_view whenNull);

// Where debug echoes and the reply's own error text go: standard output, or standard error in
// JSON output.
std::FILE* sideStream(const cli::Call& call);

}  // namespace tavori::commands
