/*
 * Drives the local platform through handle(subject, payload) and compares the reply text and the
 * optional message to publish. The part of the subject before ".temporal/starter" names the
 * organization; the payload is a JSON request whose "input" holds the command, its flags and the
 * caller's token. The tests cover refused requests, a sign-in approved at once, and secrets that
 * remember their creator. Each test builds its own platform, so none sees what another stored.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "platform/local_platform.h"

using namespace tavori;
using namespace tavori::devplatform::catalog;
using namespace tavori::devplatform::store;
using namespace tavori::devplatform::platform;

namespace {

// The tests sign and verify tokens with this same "key", so their tokens pass for the platform's
// own; changing it here alone breaks them.
LocalPlatform autoApprovingPlatform() {
  return LocalPlatform(std::make_unique<FileStore>(Catalog{}, std::nullopt),
                       LocalSettings{.autoApprove = true,
                                     .signingKey = "key",
                                     .user = {.email = "dev@tavori.local", .name = "Dev"},
                                     .signInBaseUrl = "http://127.0.0.1:1"});
}

// Joins text without escaping, so command, subcommand and token must hold no quote or backslash.
// flags is raw JSON: a caller passes a whole object, and the default is the literal null.
std::string request(const std::string& command, const std::string& subcommand,
                    const std::string& flags = "null", const std::string& token = "") {
  return R"({"workflow_id":"cli_request","slack_user":"","input":{"command":")" + command +
         R"(","subcommand":")" + subcommand + R"(","flags":)" + flags +
         R"(,"version":"0.8.0","version_hash":"n/a","auth_token":")" + token + "\"}}";
}

// The error goes in as it is, so a caller writes its quotes already escaped for JSON, as the case
// about "input" does.
std::string refusal(const std::string& error) {
  return R"({"success":false,"error":")" + error + "\"}";
}

// A subject is bytes: whatever arrives on one is refused in a reply, never by ending the platform.
TEST(DevplatformLocalPlatformTest, OddSubjectsAndRequestsAreRefusedInTheReply) {
  struct Case {
    std::string subject;
    std::string payload;
    std::string reply;
  } cases[] = {
      {"\xff\xfe.temporal/starter", request("auth", "get_url"),
       refusal(R"(the organization name in the request's subject is not valid UTF-8)")},
      {"tavori.temporal/starter", "[1,2]", refusal(R"(the request has no \"input\" object)")},
      {"tavori.temporal/starter", "{", refusal(R"(the request is not JSON)")},
      // The parser would stop at the NUL and take the request before it.
      {"tavori.temporal/starter", request("auth", "get_url") + std::string("\0{}", 3),
       refusal(R"(the request is not JSON)")},
      // Deep enough to exhaust the stack of anything that walks it, even before a sign-in.
      {"tavori.temporal/starter",
       R"({"input":{"command":"auth","subcommand":"get_url","flags":)" + std::string(200000, '[') +
           std::string(200000, ']') + "}}",
       refusal("the request is nested too deeply")},
      {"tavori.temporal/starter", request("secret", "list"),
       refusal(R"(not signed in to this local platform: run tavori-cli auth to sign in)")},
  };
  // One platform takes all the cases in turn, so the last one also shows that it still answers
  // after the request with 400,000 brackets.
  LocalPlatform platform = autoApprovingPlatform();
  for (const Case& c : cases) {
    LocalPlatform::Answer answer = platform.handle(c.subject, c.payload);
    EXPECT_EQ(answer.reply, c.reply) << c.payload.substr(0, 100);
    // The first case is a sign-in that would otherwise hand out a token; a refusal must leave
    // nothing to deliver.
    EXPECT_FALSE(answer.publish.has_value()) << c.payload.substr(0, 100);
  }
}

TEST(DevplatformLocalPlatformTest, SigningInHandsOutAnAddressAndATokenToDeliver) {
  LocalPlatform platform = autoApprovingPlatform();
  LocalPlatform::Answer answer =
      platform.handle("acme.temporal/starter", request("auth", "get_url"));
  ASSERT_TRUE(answer.publish.has_value()) << answer.reply;
  EXPECT_EQ(answer.publish->subject.rfind("signin.", 0), 0u) << answer.publish->subject;
  // The reply gives the publish subject as its "uuid", which tells the caller where the token
  // arrives.
  EXPECT_NE(answer.reply.find(R"("uuid":")" + answer.publish->subject + "\""), std::string::npos)
      << answer.reply;
  // Checking at time 0 keeps the token from counting as expired, whatever the clock says.
  std::expected<Identity, TokenFault> identity = verifyToken(answer.publish->payload, "key", 0);
  ASSERT_TRUE(identity.has_value());
  // The organization comes from the request's subject and the email from the platform's settings;
  // the request named no user.
  EXPECT_EQ(identity->organization, "acme");
  EXPECT_EQ(identity->email, "dev@tavori.local");
}

// A created secret names whoever created it: the email of the token its request carried.
TEST(DevplatformLocalPlatformTest, ACreatedSecretNamesTheSignedInUserWhoCreatedIt) {
  // handle takes no time argument, so the tokens are issued by the real clock and last 600
  // seconds.
  const int64_t now = std::time(nullptr);
  auto tokenOf = [&](const std::string& organization, const std::string& email) {
    return signToken({.organization = organization, .email = email, .name = "N"}, "key", now, 600);
  };
  struct Case {
    std::string organization;
    std::string email;  // of the token that creates the secret
    std::string secret;
  } cases[] = {
      {"tavori", "ann@example.com", "ann-secret"},
      {"tavori", "bob@example.com", "bob-secret"},
      {"acme", "carol@acme.example", "carol-secret"},
      // A token without an address creates a secret that names nobody.
      {"acme", "", "nobody-secret"},
  };
  // Both loops use this platform: the second reads what the first stored.
  LocalPlatform platform = autoApprovingPlatform();
  for (const Case& c : cases) {
    std::string subject = c.organization + ".temporal/starter";
    std::string token = tokenOf(c.organization, c.email);
    EXPECT_EQ(
        platform
            .handle(subject,
                    request("secret", "create",
                            R"({"secret-name":")" + c.secret + R"(","secret-value":"v"})", token))
            .reply,
        R"({"success":true,"response":{"response":"secret )" + c.secret +
            R"( created","type":"string"}})");
  }
  // Read back by another user, each secret still names its creator, never its value.
  for (const Case& c : cases) {
    // The reader's address differs from those of the creators, so a reply that named the reader
    // would fail. For the token without an address, "created_by" must be present and empty.
    std::string reader = tokenOf(c.organization, "reader@example.com");
    EXPECT_EQ(
        platform
            .handle(c.organization + ".temporal/starter",
                    request("secret", "describe", R"({"secret-name":")" + c.secret + "\"}", reader))
            .reply,
        R"({"success":true,"response":{"response":{"name":")" + c.secret + R"(","created_by":")" +
            c.email + R"("},"type":"dict"}})")
        << c.secret;
  }
}

}  // namespace
