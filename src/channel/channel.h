#pragma once

// The request channel's transport: one command sent to the platform as a NATS request and its
// reply decoded, or one message awaited on a subject. The records live in wire/records.h.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "channel/connect.h"
#include "error.h"
#include "identity/identity.h"
#include "wire/records.h"

namespace tavori::channel {

inline constexpr int64_t kReplyTimeoutMs = 40'000;
inline constexpr int64_t kConnectTimeoutMs = 35'000;

// The server URL: NATS_URL as read at start-up, or the built-in default when unset or empty.
const std::string& natsUrl();
std::string natsUrlFrom(const char* environmentValue);

// The servers a request of the session goes to: NATS_URL when set, else those the session's
// profile signed in to, else the built-in default. A profile's token goes to no other servers
// than those it signed in to: NATS_URL naming others is refused, before anything is sent.
Result<std::string> serverUrl(const identity::Session& session);

// Where a request shows what it shows of itself: the platform's message, and, with `echoWire`
// (TAVORI_DEBUG=1), the request and the reply as they cross the wire, the secrets masked.
// Nothing is shown when `stream` is null.
struct SideOutput {
  std::FILE* stream = nullptr;
  bool echoWire = false;
};

// A connection signed in with the session's stored credentials.
Result<Connection> GetNats(const identity::Session& session);

// Sends the request as the session's user, to the session's organization, and decodes the
// reply. What the request shows of itself goes to `side`; after the platform's message the
// reply is still returned.
Result<wire::CliResponse> SendToNatsWithTimeout(const identity::Session& session, SideOutput side,
                                                const std::string& command,
                                                const std::string& subcommand,
                                                std::optional<wire::FlagsRepresentation> flags,
                                                int64_t timeoutMs);
Result<wire::CliResponse> SendToNats(const identity::Session& session, SideOutput side,
                                     const std::string& command, const std::string& subcommand,
                                     std::optional<wire::FlagsRepresentation> flags);

// The same within one bound for connecting and the reply together, for a caller that must
// answer at once, such as shell completion.
Result<wire::CliResponse> SendToNatsWithin(const identity::Session& session, SideOutput side,
                                           const std::string& command,
                                           const std::string& subcommand,
                                           std::optional<wire::FlagsRepresentation> flags,
                                           int64_t boundMs);

// What a wait does once it has lasted a while without its message: the sign-in page is opened
// only when the sign-in has not completed at once.
struct StillWaiting {
  int64_t afterMs = 0;
  std::function<void()> run;  // empty: nothing
};

// The first message published on `subject` within the time. When none has come within
// `stillWaiting.afterMs`, `stillWaiting.run` is called once and the wait goes on.
Result<std::string> WaitForInboxMessage(const identity::Session& session,
                                        const std::string& subject, int64_t timeoutMs,
                                        const StillWaiting& stillWaiting = {});

}  // namespace tavori::channel
