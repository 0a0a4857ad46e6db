// auth -t <creds file>: stores the user's NATS credentials, has the user sign in in a browser,
// waits for the platform to deliver the user's token, and stores it.

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "channel/channel.h"
#include "commands/commands.h"
#include "identity/identity.h"
#include "json/json.h"

namespace tavori::commands {

namespace {

constexpr int64_t kSignInWaitMs = 111'000;

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The failures before the sign-in wait are shown on standard output, without a line end.
[[noreturn]] void failWith(std::string_view text) {
  print(text);
  cli::exitProcess(1);
}

template <typename T>
T orFailWith(Result<T> result, std::string_view prefix) {
  if (!result) failWith(std::string(prefix) + result.error().message);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The URL reply's payload: an object of text values (null reads as an empty one).
Result<std::map<std::string, std::string>> textMembers(std::string_view payload) {
  auto members = json::objectMembers(payload, "object");
  if (!members) return std::unexpected(members.error());
  std::map<std::string, std::string> texts;
  for (const auto& [key, raw] : *members) {
    Result<std::string> text = json::readString(raw, key);
    if (!text) return std::unexpected(text.error());
    texts[key] = std::move(*text);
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

// Stores the credentials file that the flag names; they are kept whatever happens next.
void storeCredentials(const cli::Command& command) {
  Result<std::string> credsFile = command.getString("token-file");
  if (!credsFile) cli::exitOnError(credsFile.error());
  print("auth called with token file " + *credsFile + "\n");
  orFailWith(identity::StoreNatsCredentials(*credsFile), "Error Storing Credentials: ");
}

// The sign-in address and the subject on which the token will come.
std::map<std::string, std::string> askForSignIn() {
  channel::CliResponse resp =
      orFailWith(channel::SendToNats("auth", "get_url", std::nullopt), "Connection Error: ");
  if (!resp.error.empty()) failWith("Error: " + resp.error);
  return orFailWith(textMembers(resp.response), "wrong response: ");
}

// Shows the address, waits for the token, and stores it once it decodes.
identity::Claims signIn(const std::map<std::string, std::string>& session) {
  print("Please visit " + memberOrEmpty(session, "url") + " to authenticate\n");
  std::fflush(stdout);  // the user needs the address while the command waits
  Result<std::string> token =
      channel::WaitForInboxMessage(memberOrEmpty(session, "uuid"), kSignInWaitMs);
  if (!token) cli::exitOnError(token.error());
  Result<identity::Claims> claims = identity::ParseAuthResponse(*token);
  if (!claims) cli::exitOnError(claims.error());
  Result<void> stored = identity::StoreAuth(*token);
  if (!stored) cli::exitOnError(stored.error());
  return std::move(*claims);
}

void runAuth(cli::Command& command, const std::vector<std::string>&) {
  storeCredentials(command);

  identity::Claims claims = signIn(askForSignIn());

  std::optional<std::string> name = greetingName(claims);
  print("\nhello" + (name ? " " + *name : "") + ", Authentication Successful\n");
}

}  // namespace

cli::Command authCmd = cli::CommandSpec{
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

}  // namespace tavori::commands
