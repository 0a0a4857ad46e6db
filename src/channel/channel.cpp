#include "channel/channel.h"

#include <nats/nats.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "channel/nats_errors.h"
#include "channel/socket_reader.h"
#include "fs/files.h"
#include "identity/profile.h"
#include "streams.h"

// TAVORI_DEFAULT_NATS_URL, the server used when NATS_URL is unset or empty, comes from
// CMakeLists.txt.

namespace tavori::channel {

namespace {

constexpr const char* kConnectionName = "conversations-manager";

void printLine(std::FILE* out, std::string_view text) {
  if (out == nullptr) return;
  write(out, text);
  write(out, "\n");
}

// A subject the server will route: dot-separated tokens, none empty, without white space or
// wildcards. The client library would send anything, and a bad one could only time out.
bool isValidPublishSubject(std::string_view subject) {
  if (subject.empty() || subject.front() == '.' || subject.back() == '.') return false;
  if (subject.find("..") != std::string_view::npos) return false;
  return subject.find_first_of(" \t\r\n*>") == std::string_view::npos;
}

// The payload of the reply to `request`, the library's status otherwise. The reply is awaited
// on the calling thread, from a subscription read synchronously, and the socket is served there
// too (socket_reader.h): the library's own request call starts a thread to hand replies over
// (one per connection, for its one reply) and joins it at the close. The lines on the wire are the
// ones that call sends: a wildcard subscription under a new inbox, the request addressed to its
// first token ("0"), no UNSUB (the connection is closed before its subscription is let go). A
// server without responders answers with a status message, which becomes the status the library's
// call would return.
Result<std::string> requestReply(Connection& connection, const std::string& subject,
                                 const std::string& request, int64_t timeoutMs) {
  if (!isValidPublishSubject(subject)) return fail(natsErrorText(NATS_INVALID_SUBJECT));
  natsInbox* inbox = nullptr;
  natsStatus status = natsInbox_Create(&inbox);
  const std::string replyBase = status == NATS_OK ? std::string(inbox) + "." : "";
  natsInbox_Destroy(inbox);
  natsSubscription* subscription = nullptr;
  natsMsg* reply = nullptr;
  if (status == NATS_OK) {
    status =
        natsConnection_SubscribeSync(&subscription, connection.get(), (replyBase + "*").c_str());
  }
  if (status == NATS_OK) {
    status =
        natsConnection_PublishRequest(connection.get(), subject.c_str(), (replyBase + "0").c_str(),
                                      request.data(), static_cast<int>(request.size()));
  }
  if (status == NATS_OK) {
    status = nextMessage(connection.get_deleter().reader.get(), subscription, timeoutMs, &reply);
  }
  if (status == NATS_OK && natsMsg_IsNoResponders(reply)) status = NATS_NO_RESPONDERS;
  connection.reset();  // one request per connection: done with
  natsSubscription_Destroy(subscription);
  std::string payload;
  if (status == NATS_OK) {
    payload.assign(natsMsg_GetData(reply), static_cast<size_t>(natsMsg_GetDataLength(reply)));
  }
  natsMsg_Destroy(reply);
  if (status != NATS_OK) return fail(natsErrorText(status));
  return payload;
}

Result<wire::CliResponseMessage> WrapRequestForTavori(Connection& connection,
                                                      const identity::Session& session,
                                                      SideOutput side, wire::CliCommand command,
                                                      int64_t timeoutMs) {
  command.authToken = session.token;  // without a token the request still goes out
  std::string request = wire::serializeRequest(command);
  if (side.echoWire) printLine(side.stream, wire::maskedRequest(command));

  Result<std::string> payload =
      requestReply(connection, session.organization() + ".temporal/starter", request, timeoutMs);
  if (!payload) {
    return fail("error sending request [" + wire::maskedRequest(command) +
                "]: " + payload.error().message);
  }
  if (side.echoWire) printLine(side.stream, *payload);

  Result<wire::CliResponseMessage> message = wire::decodeResponseMessage(*payload);
  if (!message) {
    return fail("error unmarshalling response [" + *payload + "]: " + message.error().message);
  }
  if (!message->success) return fail("tavori Error: " + message->error);
  return message;
}

// NATS_URL as read at start-up; empty when unset.
const std::string& natsUrlSetting() {
  static const std::string setting = [] {
    const char* value = std::getenv("NATS_URL");
    return std::string(value ? value : "");
  }();
  return setting;
}

// The stored credentials' connection to `url`, each server given `connectTimeoutMs` to answer.
Result<Connection> openConnection(const identity::Session& session, const std::string& url,
                                  int64_t connectTimeoutMs) {
  TRY(session.store);
  const char* notSignedIn = "could not connect. please authenticate with:\n\ntavori-cli auth";
  std::string credsPath;
  if (session.keptIn == identity::CredentialStore::Keyring) {
    if (!session.keyringCreds) return fail(notSignedIn);
  } else {
    if (!session.credsPath) {
      return fail("error getting nats token file: " + session.credsPath.error().message);
    }
    if (!fs::isFile(*session.credsPath)) return fail(notSignedIn);
    credsPath = *session.credsPath;
  }
  Result<Connection> connection = connect({.url = url,
                                           .credsPath = credsPath,
                                           .credsText = session.keyringCreds,
                                           .name = kConnectionName,
                                           .timeoutMs = connectTimeoutMs,
                                           .readOnCallingThread = true,
                                           .libraryThreadsBesideCaller = true});
  if (!connection) return fail("error connecting to nats: " + connection.error().message);
  return connection;
}

// One request on an open connection, which is closed once the reply is in; the reply decoded,
// the platform's message shown.
Result<wire::CliResponse> sendOn(Connection& connection, const identity::Session& session,
                                 SideOutput side, wire::CliCommand request, int64_t timeoutMs) {
  wire::CliResponseMessage message =
      TRY_VALUE(WrapRequestForTavori(connection, session, side, std::move(request), timeoutMs));
  wire::CliResponse response = TRY_VALUE(wire::decodeResponse(message.response));
  // The platform's message is shown, and the reply is still rendered.
  if (!response.error.empty()) printLine(side.stream, response.error);
  return response;
}

// A server list as the user may see it: a password or token in a URL ("nats://u:pw@host") is
// shown as "***", so that an error naming the servers never shows a secret.
std::string withoutSecrets(std::string_view urls) {
  std::string shown;
  size_t start = 0;
  while (start <= urls.size()) {
    size_t end = std::min(urls.find(',', start), urls.size());
    std::string_view url = urls.substr(start, end - start);
    size_t scheme = url.find("://");
    size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    size_t at = url.find('@', hostStart);
    if (at != std::string_view::npos && url.find('/', hostStart) > at) {
      std::string_view user = url.substr(hostStart, at - hostStart);
      size_t colon = user.find(':');
      std::string masked =
          colon == std::string_view::npos ? "***" : std::string(user.substr(0, colon)) + ":***";
      shown += std::string(url.substr(0, hostStart)) + masked + std::string(url.substr(at));
    } else {
      shown += url;
    }
    if (end == urls.size()) break;
    shown += ',';
    start = end + 1;
  }
  return shown;
}

}  // namespace

std::string natsUrlFrom(const char* environmentValue) {
  if (environmentValue == nullptr || *environmentValue == '\0') return TAVORI_DEFAULT_NATS_URL;
  return environmentValue;
}

const std::string& natsUrl() {
  static const std::string url = natsUrlFrom(natsUrlSetting().c_str());
  return url;
}

Result<std::string> serverUrl(const identity::Session& session) {
  std::optional<std::string> recorded = TRY_VALUE(session.server);
  if (!recorded) return natsUrl();
  const std::string& given = natsUrlSetting();
  if (given.empty() || identity::trimmedServerList(given) == *recorded) return *recorded;
  std::string profile = identity::profile().value_or(std::nullopt).value_or("");
  return fail("profile " + profile + " signed in to " + withoutSecrets(*recorded) +
              ", but NATS_URL is " + withoutSecrets(given) +
              ": unset NATS_URL, or sign in again under this profile");
}

Result<Connection> GetNats(const identity::Session& session) {
  return openConnection(session, TRY_VALUE(serverUrl(session)), kConnectTimeoutMs);
}

Result<wire::CliResponse> SendToNatsWithTimeout(const identity::Session& session, SideOutput side,
                                                const std::string& command,
                                                const std::string& subcommand,
                                                std::optional<wire::FlagsRepresentation> flags,
                                                int64_t timeoutMs) {
  Connection connection = TRY_VALUE(GetNats(session));
  return sendOn(connection, session, side,
                {.command = command, .subcommand = subcommand, .flags = std::move(flags)},
                timeoutMs);
}

Result<wire::CliResponse> SendToNatsWithin(const identity::Session& session, SideOutput side,
                                           const std::string& command,
                                           const std::string& subcommand,
                                           std::optional<wire::FlagsRepresentation> flags,
                                           int64_t boundMs) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  // The client library gives each server of the list the whole connect time in turn.
  std::string url = TRY_VALUE(serverUrl(session));
  int64_t servers = 1 + std::ranges::count(url, ',');
  Connection connection =
      TRY_VALUE(openConnection(session, url, std::max<int64_t>(1, boundMs / servers)));
  int64_t left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return sendOn(connection, session, side,
                {.command = command, .subcommand = subcommand, .flags = std::move(flags)},
                std::max<int64_t>(1, left));
}

Result<wire::CliResponse> SendToNats(const identity::Session& session, SideOutput side,
                                     const std::string& command, const std::string& subcommand,
                                     std::optional<wire::FlagsRepresentation> flags) {
  return SendToNatsWithTimeout(session, side, command, subcommand, std::move(flags),
                               kReplyTimeoutMs);
}

Result<std::string> WaitForInboxMessage(const identity::Session& session,
                                        const std::string& subject, int64_t timeoutMs,
                                        const StillWaiting& stillWaiting) {
  Connection connection = TRY_VALUE(GetNats(session));
  natsSubscription* subscription = nullptr;
  natsStatus status =
      natsConnection_SubscribeSync(&subscription, connection.get(), subject.c_str());
  if (status == NATS_OK) status = natsSubscription_AutoUnsubscribe(subscription, 1);
  natsMsg* message = nullptr;
  if (status == NATS_OK) {
    SocketReader* reader = connection.get_deleter().reader.get();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool nudges = stillWaiting.run && stillWaiting.afterMs < timeoutMs;
    status = nextMessage(reader, subscription, nudges ? stillWaiting.afterMs : timeoutMs, &message);
    if (nudges && status == NATS_TIMEOUT) {
      stillWaiting.run();
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      status = nextMessage(reader, subscription, std::max<int64_t>(left.count(), 0), &message);
    }
  }
  std::string failure = status == NATS_OK ? "" : natsErrorText(status);
  natsSubscription_Destroy(subscription);
  if (!failure.empty()) return fail(failure);
  std::string payload(natsMsg_GetData(message),
                      static_cast<size_t>(natsMsg_GetDataLength(message)));
  natsMsg_Destroy(message);
  return payload;
}

}  // namespace tavori::channel
