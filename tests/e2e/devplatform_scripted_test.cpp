// tavori-devplatform in scripted mode against a real nats-server, driven by plain NATS requests.

#include <gtest/gtest.h>
#include <nats/nats.h>

#include <string>
#include <string_view>
#include <vector>

#include "dev_platform.h"
#include "nats_server.h"
#include "process.h"
#include "shared_server_test.h"

namespace tavori::rig {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// The outcome of one request. The status begins as an error, so an Answer that was never filled in
// cannot pass for a success. An empty payload may mean either an empty reply or none, and only the
// status tells them apart.
struct Answer {
  natsStatus status = NATS_ERR;
  std::string payload;
};

// Blocks until a reply arrives or timeoutMs milliseconds pass. The payload goes out with an
// explicit length, so NUL bytes inside it are sent like any others.
Answer request(natsConnection* connection, const std::string& subject, std::string_view payload,
               int64_t timeoutMs) {
  natsMsg* reply = nullptr;
  Answer answer;
  answer.status = natsConnection_Request(&reply, connection, subject.c_str(), payload.data(),
                                         static_cast<int>(payload.size()), timeoutMs);
  // On a timeout or when nobody serves the subject there is no message, so the payload stays
  // empty. The destroy call below accepts null.
  if (reply != nullptr) {
    // Copies by length, since a reply may start with a NUL byte, and copies before the message
    // that owns the bytes is destroyed.
    answer.payload.assign(natsMsg_GetData(reply),
                          static_cast<size_t>(natsMsg_GetDataLength(reply)));
  }
  natsMsg_Destroy(reply);
  return answer;
}

// Gives each test a client connection to the shared server. The tests start their own DevPlatform,
// because each needs a different script.
class DevPlatformTest : public SharedServerTest {
 protected:
  void SetUp() override {
    SharedServerTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the code would go on to use a server that may not have started.
    if (HasFatalFailure()) return;
    url_ = server_->url();
    Result<Connection> client = connectAs(url_, "client.creds");
    ASSERT_TRUE(client.has_value()) << client.error().message;
    client_ = std::move(*client);
  }

  std::string url_;
  Connection client_;
};

TEST_F(DevPlatformTest, RepliesWithScriptedBytesInOrderAndRecordsEachRequestExactly) {
  // The s suffix keeps all seven bytes. As a plain literal the string would end at its leading NUL
  // and be empty.
  const std::string binaryReply = "\x00\xff{\"a\"\n"s;
  Result<DevPlatform> platform = DevPlatform::start(
      url_, script({reply(R"({"success":true})"), json{{"reply", "second"}}, reply(binaryReply)}));
  ASSERT_TRUE(platform.has_value()) << platform.error().message;

  struct Case {
    std::string subject;
    std::string payload;
    std::string expectedReply;
  };
  // Four requests meet three script entries, so the fourth gets the third reply again. The entries
  // are used in order of arrival, whatever the subject. The payloads include invalid UTF-8 with a
  // trailing NUL, and an empty one.
  const Case cases[] = {
      {"acme.temporal/starter", R"({"workflow_id":"cli_request"})", R"({"success":true})"},
      {"tavori.temporal/starter", "\xc3\x28 not UTF-8 \x00"s, "second"},
      {"acme.temporal/starter", "", binaryReply},
      {"other.temporal/starter", "the last entry repeats", binaryReply},
  };
  std::vector<RecordedRequest> expected;
  for (const Case& c : cases) {
    Answer answer = request(client_.get(), c.subject, c.payload, 10000);
    EXPECT_EQ(answer.status, NATS_OK) << c.subject;
    EXPECT_EQ(answer.payload, c.expectedReply) << c.subject;
    expected.push_back({c.subject, c.payload});
  }
  // Only the organizations' request subjects are served.
  EXPECT_EQ(request(client_.get(), "acme.temporal/other", "x", 10000).status, NATS_NO_RESPONDERS);

  // Compared after the unserved request above, so this also shows that "acme.temporal/other" left
  // no record.
  EXPECT_EQ(platform->requests(), expected);
  EXPECT_EQ(platform->stop(), 0) << platform->log();
}

TEST_F(DevPlatformTest, NoReplyLetsTheRequestTimeOutAndTheNextEntryStillAnswers) {
  Result<DevPlatform> platform = DevPlatform::start(
      url_, script({json{{"no_reply", true}}, json{{"reply", "late"}, {"delay_ms", 20}}}));
  ASSERT_TRUE(platform.has_value()) << platform.error().message;

  // The limit is short because running into it is the expected result. A timeout, unlike
  // NATS_NO_RESPONDERS, shows that the subject has a subscriber that stayed silent.
  EXPECT_EQ(request(client_.get(), "acme.temporal/starter", "first", 300).status, NATS_TIMEOUT);
  Answer second = request(client_.get(), "acme.temporal/starter", "second", 10000);
  EXPECT_EQ(second.status, NATS_OK);
  EXPECT_EQ(second.payload, "late");
  // The request that got no reply is recorded as well.
  EXPECT_EQ(platform->requests(), (std::vector<RecordedRequest>{
                                      {"acme.temporal/starter", "first"},
                                      {"acme.temporal/starter", "second"},
                                  }));
}

TEST_F(DevPlatformTest, PublishesToASubscriberThatArrivesAfterTheReply) {
  Result<DevPlatform> platform = DevPlatform::start(
      url_, script({json{{"reply", R"({"uuid":"inbox.a1b2"})"},
                         {"publish", {{"subject", "inbox.a1b2"}, {"payload", "signed-token"}}}}}));
  ASSERT_TRUE(platform.has_value()) << platform.error().message;

  Answer answer = request(client_.get(), "tavori.temporal/starter", "get_url", 10000);
  ASSERT_EQ(answer.status, NATS_OK);
  EXPECT_EQ(answer.payload, R"({"uuid":"inbox.a1b2"})");

  // Like the sign-in flow: a second connection subscribes once the reply is in.
  Result<Connection> listener = connectAs(url_, "client.creds");
  ASSERT_TRUE(listener.has_value()) << listener.error().message;
  natsSubscription* raw = nullptr;
  ASSERT_EQ(natsConnection_SubscribeSync(&raw, listener->get(), "inbox.a1b2"), NATS_OK);
  // Owns the subscription from here on. It is declared after listener, so it is destroyed before
  // the connection it belongs to.
  std::unique_ptr<natsSubscription, decltype(&natsSubscription_Destroy)> subscription(
      raw, &natsSubscription_Destroy);
  natsMsg* message = nullptr;
  // Core NATS keeps no messages for later subscribers, so one can arrive here only if it was
  // published after this subscription was made.
  ASSERT_EQ(natsSubscription_NextMsg(&message, subscription.get(), 20000), NATS_OK);
  EXPECT_EQ(
      std::string(natsMsg_GetData(message), static_cast<size_t>(natsMsg_GetDataLength(message))),
      "signed-token");
  natsMsg_Destroy(message);
}

TEST_F(DevPlatformTest, WithoutAScriptEveryRequestIsRefused) {
  // A null script still gives a running platform. Its refusal is an ordinary reply, so the status
  // below is NATS_OK and the failure shows only in the payload.
  Result<DevPlatform> platform = DevPlatform::start(url_, nullptr);
  ASSERT_TRUE(platform.has_value()) << platform.error().message;
  for (const char* subject : {"acme.temporal/starter", "tavori.temporal/starter"}) {
    Answer answer = request(client_.get(), subject, "{}", 10000);
    EXPECT_EQ(answer.status, NATS_OK);
    EXPECT_EQ(answer.payload, R"({"success":false,"error":"no script"})");
  }
}

TEST_F(DevPlatformTest, RejectsAnInvalidScriptAtStart) {
  struct Case {
    std::string script;
    std::string expectedError;
  };
  // The second script is valid JSON up to a NUL, so it is refused only if the text after the NUL
  // is read too. Entries are counted from zero: replies[1] is the second one, which gives both
  // "reply" and "no_reply", while the replies[0] case before it gives neither.
  const Case cases[] = {
      {"not json", "script is not valid JSON"},
      {std::string(R"({"replies":[{"reply":"a"}]})") + '\0' + "garbage",
       "script is not valid JSON"},
      {R"({"reply":"x"})", R"(script must be an object with an array "replies")"},
      {R"({"replies":[]})", "script has no replies"},
      {R"({"replies":[{"delay_ms":5}]})", R"(replies[0]: give exactly one of)"},
      {R"({"replies":[{"reply":"a"},{"reply":"b","no_reply":true}]})",
       R"(replies[1]: give exactly one of)"},
      {R"({"replies":[{"reply_base64":"@@@"}]})", R"(replies[0]: "reply_base64": invalid base64)"},
      {R"({"replies":[{"reply":"a","delay_ms":-1}]})", R"("delay_ms" must be a non-negative)"},
      {R"({"replies":[{"reply":"a","publish":{"payload":"p"}}]})",
       R"(replies[0].publish: "subject" must be a non-empty string)"},
  };
  for (const Case& c : cases) {
    // Passes the script as raw text, because a json value could not hold the malformed cases.
    Result<DevPlatform> platform = DevPlatform::startWithScriptText(url_, c.script);
    ASSERT_FALSE(platform.has_value()) << c.script;
    EXPECT_NE(platform.error().message.find(c.expectedError), std::string::npos)
        << c.script << "\n"
        << platform.error().message;
  }
}

TEST_F(DevPlatformTest, ServerRefusesCredsOfAnUnknownAccount) {
  Result<Connection> stranger = connectAs(url_, "stranger.creds");
  ASSERT_FALSE(stranger.has_value());
  EXPECT_EQ(stranger.error().message, "nats: authorization violation");
  // The same server accepts other credentials, so the refusal above comes from the stranger's
  // account and not from a server out of reach.
  EXPECT_TRUE(connectAs(url_, "devplatform.creds").has_value());
}

// Needs no fixture: each case ends while the options are read, before any server matters.
TEST(DevPlatformCommandLine, HelpAndBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* expectedOut;  // a prefix of standard output
    const char* expectedErr;  // a part of standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "A local stand-in for the Tavori platform's request service.", ""},
      {{"--creds", "x.creds", "--bogus"}, 2, "", "Error: unknown flag: --bogus\n"},
      {{"--script", "s.json"}, 2, "", "Error: required flag(s) \"creds\" not set\n"},
      {{"--creds"}, 2, "", "Error: flag needs an argument: --creds\n"},
  };
  for (const Case& c : cases) {
    Result<ProcessResult> run =
        runProcess({TAVORI_DEVPLATFORM_BINARY, c.args, {}}, std::chrono::seconds(30));
    ASSERT_TRUE(run.has_value()) << run.error().message;
    // The last argument names the case in failure messages, for example "--bogus".
    std::string what = c.args.back();
    EXPECT_EQ(run->status, c.status) << what;
    EXPECT_TRUE(run->out.starts_with(c.expectedOut)) << what << "\n" << run->out;
    // Every string starts with an empty prefix, so the check above proves nothing here and silence
    // has to be tested separately. The same holds for standard error below.
    if (*c.expectedOut == '\0') {
      EXPECT_EQ(run->out, "") << what;
    }
    if (*c.expectedErr == '\0') {
      EXPECT_EQ(run->err, "") << what;
    }
    EXPECT_NE(run->err.find(c.expectedErr), std::string::npos) << what << "\n" << run->err;
  }
}

}  // namespace
}  // namespace tavori::rig
