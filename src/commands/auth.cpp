// auth -t <creds file>: has the user sign in in a browser with the given NATS credentials, waits
// for the platform to deliver the user's token, and stores both. A sign-in that fails, or is
// interrupted, leaves the stored identity as it was.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channel.h"
#include "commands/commands.h"
#include "identity/identity.h"
#include "identity/pending_identity.h"
#include "identity/profile.h"
#include "json/json.h"
#include "terminal/progress.h"
#include "terminal/terminal.h"

namespace tavori::commands {

namespace {

constexpr int64_t kSignInWaitMs = 111'000;
// How long a sign-in may take to complete by itself before its page is opened in the browser.
constexpr int64_t kBrowserAfterMs = 1'000;

// The failures before the sign-in wait are shown on standard output, without a line end.
template <typename T>
Result<T> orFailWith(Result<T> result, std::string_view prefix) {
  if (!result) return failWithOutput(std::string(prefix) + result.error().message);
  return result;
}

// The URL reply's payload: an object of text values (null reads as an empty one).
Result<std::map<std::string, std::string>> textMembers(std::string_view payload) {
  std::map<std::string, std::string> texts;
  for (const auto& [key, raw] : TRY_VALUE(json::objectMembers(payload, "object"))) {
    texts[key] = TRY_VALUE(json::readString(raw, key));
  }
  return texts;
}

std::string memberOrEmpty(const std::map<std::string, std::string>& members,
                          const std::string& key) {
  auto member = members.find(key);
  return member == members.end() ? "" : member->second;
}

// Whom to greet: the "name" claim; when that is absent or no text, the "email" claim if it is
// a text; else nobody by name.
std::optional<std::string> greetingName(const identity::Claims& claims) {
  for (const char* claim : {"name", "email"}) {
    auto value = claims.find(claim);
    if (value != claims.end() && value->is_string()) return value->get<std::string>();
  }
  return std::nullopt;
}

// Copies the credentials file that the flag names beside the stored identity; they replace it
// only once the sign-in has succeeded.
Result<identity::PendingIdentity> copyCredentials(const cli::Call& call,
                                                  identity::CredentialStore store) {
  std::string credsFile = TRY_VALUE(call.command.getString("token-file"));
  call.print("auth called with token file " + credsFile + "\n");
  return orFailWith(identity::PendingIdentity::begin(credsFile, store),
                    "Error Storing Credentials: ");
}

// Said once, on standard error, when the keyring took the place of an earlier sign-in's files.
void tellPlainFilesRemoved(const cli::Call& call, const std::vector<std::string>& removed) {
  if (removed.empty()) return;
  std::string names;
  for (const std::string& name : removed) names += (names.empty() ? "" : " and ") + name;
  call.streams.printError("the sign-in is now kept in the keyring: removed the earlier " + names +
                          " from " + identity::getStateDirectory().value_or("the state directory") +
                          "\n");
}

// The sign-in address and the subject on which the token will come.
Result<std::map<std::string, std::string>> askForSignIn(const cli::Call& call,
                                                        const identity::Session& session) {
  Result<wire::CliResponse> reply = [&] {
    terminal::Progress waiting(call.streams.err, "waiting for the platform (auth)…");
    return channel::SendToNats(session, {call.streams.out, call.streams.debug.echoWire}, "auth",
                               "get_url", std::nullopt);
  }();
  wire::CliResponse resp = TRY_VALUE(orFailWith(std::move(reply), "Connection Error: "));
  if (!resp.error.empty()) return failOnOutput(resp.error);
  return orFailWith(textMembers(resp.response), "wrong response: ");
}

// Under a profile, the servers it signs in to, to be recorded with the new identity.
Result<std::optional<std::string>> serversToRecord(const identity::Session& session) {
  if (!TRY_VALUE(identity::profile())) return std::nullopt;
  return identity::trimmedServerList(TRY_VALUE(channel::serverUrl(session)));
}

// Shows the address and waits for the token; once it decodes, it and the new credentials
// become the stored identity.
Result<identity::Claims> signIn(const cli::Call& call, const identity::Session& session,
                                const std::map<std::string, std::string>& signInSession,
                                identity::PendingIdentity& pending) {
  std::string url = memberOrEmpty(signInSession, "url");
  call.print("Please visit " + url + " to authenticate\n");
  std::fflush(call.streams.out);  // the user needs the address while the command waits
  // A platform that approves sign-ins at once has delivered the token by then: a tab that only
  // says so would be opened for nothing.
  channel::StillWaiting openPage;
  if (!url.empty()) {
    openPage = {.afterMs = kBrowserAfterMs, .run = [&url] { terminal::openInBrowser(url); }};
  }
  Result<std::string> delivered = [&] {
    terminal::Progress waiting(
        call.streams.err, "waiting for sign-in in the browser…",
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSignInWaitMs));
    return channel::WaitForInboxMessage(session, memberOrEmpty(signInSession, "uuid"),
                                        kSignInWaitMs, openPage);
  }();
  std::string token = TRY_VALUE(std::move(delivered));
  identity::Claims claims = TRY_VALUE(identity::ParseAuthResponse(token));
  std::optional<std::string> servers = TRY_VALUE(serversToRecord(session));
  tellPlainFilesRemoved(call, TRY_VALUE(pending.commit(token, servers)));
  return claims;
}

// Asked as the user signed in so far (their token and organization), connected as the new one.
// A profile signed in to other servers than NATS_URL names moves to those: it asks as nobody
// signed in yet, so that its token never goes to a server it was not made for. A keyring that
// cannot be reached fails the sign-in before it begins.
Result<identity::Session> sessionForSignIn(const identity::PendingIdentity& pending) {
  identity::Session session = identity::loadSession();
  TRY(session.store);
  if (!channel::serverUrl(session)) {
    session = {.claims = fail("auth file not found. please authenticate")};
  }
  pending.connectAs(session);
  return session;
}

Result<void> runAuth(const cli::Call& call) {
  TRY(identity::profile());  // a name that is none is refused before anything
  identity::CredentialStore store = TRY_VALUE(identity::credentialStore());
  identity::PendingIdentity pending = TRY_VALUE(copyCredentials(call, store));
  identity::Session session = TRY_VALUE(sessionForSignIn(pending));
  std::map<std::string, std::string> signInSession = TRY_VALUE(askForSignIn(call, session));
  identity::Claims claims = TRY_VALUE(signIn(call, session, signInSession, pending));

  std::optional<std::string> name = greetingName(claims);
  call.print("\nhello" + (name ? " " + *name : "") + ", Authentication Successful\n");
  return {};
}

}  // namespace

cli::CommandSpec authCmd() {
  return {
      .use = "auth",
      .shortHelp = "Authenticate with Tavori",
      .longHelp = "provide the token required for Tavori actions",
      .rule = cli::PositionalRule::Any,
      .handler = runAuth,
      .flagSpecs = {{.name = "token-file",
                     .shorthand = 't',
                     .usage = "the Tavori token file",
                     .required = true,
                     .fileName = true}},
  };
}

}  // namespace tavori::commands
