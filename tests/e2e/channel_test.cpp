// The request channel over the wire: a real nats-server, the devplatform as the peer, and the
// channel run as a process of its own (channel_driver) with a fresh HOME.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dev_platform.h"
#include "expected_requests.h"
#include "monitored_servers.h"
#include "nats_server.h"
#include "or_throw.h"
#include "process.h"
#include "run_cli.h"
#include "shared_server_test.h"
#include "tokens.h"

namespace tavori::rig {
namespace {

using nlohmann::json;

// What sendSecretList() must put on the wire when no auth file exists: the driver's "none" becomes
// null flags, and the token is empty.
const std::string kNoAuthRequest = requestEnvelope("secret", "list", "null", "");

// The organization claim decides the subject: a token for "acme" sends requests to
// "acme.temporal/starter".
std::string tokenFor(const std::string& organization) {
  return tokenWithClaims(userClaims(organization));
}

std::vector<std::string> sendSecretList() { return {"send", "secret", "list", "none"}; }

class ChannelTest : public UserHomeTest {
 protected:
  // The returned peer has to stay in a local variable while the client runs. Tests that loop start
  // one per pass, so each run meets a peer with its own single reply.
  DevPlatform startPlatform(std::vector<json> replies) {
    return startScripted(script(std::move(replies)));
  }
};

// The space in [1, "two"] has to reach the output, which shows that the response is printed as the
// text received and not serialized again, as that would give [1,"two"].
TEST_F(ChannelTest, SendsExactEnvelopeOnDefaultSubjectWithoutAuthFile) {
  DevPlatform platform = startPlatform(
      {reply(R"({"success":true,"response":{"type":"list","fields":["a"],"resource_name":"r",)"
             R"("response":[1, "two"]}})")});
  CliResult run = runChannelDriver(sendSecretList(), env());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "type=list\nresource_name=r\nfields=[\"a\"]\nresponse=[1, \"two\"]\n");
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{{"tavori.temporal/starter", kNoAuthRequest}}));
}

// The flags go in as z, a, m and must come out as a, m, z, with the empty string and the empty
// object kept. The stored token shows up twice: its organization in the subject, its full text in
// the payload.
TEST_F(ChannelTest, FlagsAreSentSortedAndStoredTokenChoosesSubject) {
  const std::string token = tokenFor("acme");
  home_.writeAuthFile(token);
  DevPlatform platform = startPlatform({reply(R"({"success":true,"response":{}})")});
  CliResult run =
      runChannelDriver({"send", "policy", "describe", R"({"z":"","a":["x"],"m":{}})"}, env());
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(platform.requests().size(), 1u);
  EXPECT_EQ(platform.requests()[0].subject, "acme.temporal/starter");
  EXPECT_EQ(platform.requests()[0].payload,
            requestEnvelope("policy", "describe", R"({"a":["x"],"m":{},"z":""})", token));
}

// A stored text that cannot be read as a token yields no organization, so the default subject is
// used, yet the text itself still travels unchanged as auth_token.
TEST_F(ChannelTest, AuthFileThatIsNoTokenIsStillSentOnDefaultSubject) {
  home_.writeAuthFile("not a token");
  DevPlatform platform = startPlatform({reply(R"({"success":true,"response":{}})")});
  EXPECT_EQ(runChannelDriver(sendSecretList(), env()).status, 0);
  ASSERT_EQ(platform.requests().size(), 1u);
  EXPECT_EQ(platform.requests()[0].subject, "tavori.temporal/starter");
  EXPECT_NE(platform.requests()[0].payload.find(R"("auth_token":"not a token")"),
            std::string::npos);
}

// No platform runs here, so a request that got as far as the server would end with "no
// responders"; "invalid subject" shows that it was refused before that. The names cover a space,
// an empty part in the middle, an empty part made by the trailing dot ("org..temporal/starter")
// and a wildcard.
TEST_F(ChannelTest, OrganizationThatMakesNoValidSubjectFailsAtOnce) {
  for (const char* organization : {"bad org", "a..b", "org.", "*"}) {
    home_.writeAuthFile(tokenFor(organization));
    CliResult run = runChannelDriver(sendSecretList(), env());
    EXPECT_EQ(run.status, 1) << organization;
    EXPECT_TRUE(run.err.starts_with("Error: error sending request [")) << run.err;
    EXPECT_TRUE(run.err.ends_with("]: nats: invalid subject\n")) << run.err;
  }
}

// The cases go from text that is no JSON, through JSON of the wrong shape, to well-formed replies
// that report failure or lack a usable response. A missing error text still fails, with an empty
// message, and a missing response is reported like empty JSON input.
TEST_F(ChannelTest, RepliesThatAreFailures) {
  struct Case {
    std::string reply;
    std::string err;
  } cases[] = {
      {"ok", "Error: error unmarshalling response [ok]: "},
      {"[1]",
       "Error: error unmarshalling response [[1]]: json: cannot unmarshal array into "
       "CliResponseMessage\n"},
      {R"({"success":"yes"})",
       "Error: error unmarshalling response [{\"success\":\"yes\"}]: json: "
       "cannot unmarshal string into field \"success\" of type bool\n"},
      {R"({"success":false,"error":"no such secret"})", "Error: tavori Error: no such secret\n"},
      {R"({"success":false})", "Error: tavori Error: \n"},
      {R"({"success":true})", "Error: unexpected end of JSON input\n"},
      {R"({"success":true,"response":"text"})",
       "Error: json: cannot unmarshal string into CliResponse\n"},
  };
  for (const Case& c : cases) {
    DevPlatform platform = startPlatform({reply(c.reply)});
    CliResult run = runChannelDriver(sendSecretList(), env());
    EXPECT_EQ(run.status, 1) << c.reply;
    EXPECT_EQ(run.out, "") << c.reply;
    // Only the start is compared, because the first case leaves out the parser's own wording that
    // follows the quoted reply.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.reply;
    EXPECT_EQ(run.err.find("\nError:"), std::string::npos) << "printed once: " << run.err;
  }
}

// An error inside the response is not a failed request: the status stays 0, the error text is
// printed first on stdout, and the reply follows with its absent fields shown as empty.
TEST_F(ChannelTest, PlatformErrorTextIsPrintedAndReplyStillReturned) {
  DevPlatform platform = startPlatform(
      {reply(R"({"success":true,"response":{"error":"partial failure","type":"string"}})")});
  CliResult run = runChannelDriver(sendSecretList(), env());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "partial failure\ntype=string\nresource_name=\nfields=[]\nresponse=\n");
}

TEST_F(ChannelTest, DebugEchoOnlyForExactlyOneAndMasksSecrets) {
  const std::string token = tokenFor("tavori");
  home_.writeAuthFile(token);
  const std::string replyText = R"({"success":true,"response":{"type":"string"}})";
  const std::vector<std::string> args = {"send", "secret", "create",
                                         R"({"secret-name":"db","secret-value":"hunter2"})"};
  // The value is compared as it stands, so " 1" with its leading space does not count as 1. The
  // text "cli_request" is the workflow id in the request envelope, so finding it in the output
  // would mean the request was echoed.
  for (const char* value : {"true", " 1", "yes"}) {
    DevPlatform platform = startPlatform({reply(replyText)});
    CliResult run = runChannelDriver(args, env().set("TAVORI_DEBUG", value));
    EXPECT_EQ(run.out.find("cli_request"), std::string::npos) << value;
  }

  DevPlatform platform = startPlatform({reply(replyText)});
  CliResult run = runChannelDriver(args, env().set("TAVORI_DEBUG", "1"));
  EXPECT_EQ(run.status, 0) << run.err;
  // The echo takes two lines: the masked request first, then the reply exactly as received. The
  // later substr skips the first line and its newline and takes the reply with its own newline.
  std::string echoedRequest = run.out.substr(0, run.out.find('\n'));
  EXPECT_NE(echoedRequest.find(R"("secret-name":"db")"), std::string::npos);
  EXPECT_EQ(echoedRequest.find("hunter2"), std::string::npos);
  EXPECT_EQ(echoedRequest.find(token), std::string::npos);
  EXPECT_EQ(run.out.substr(echoedRequest.size() + 1, replyText.size() + 1), replyText + "\n");
  // What went over the wire is unmasked.
  ASSERT_EQ(platform.requests().size(), 1u);
  EXPECT_NE(platform.requests()[0].payload.find("hunter2"), std::string::npos);
  EXPECT_NE(platform.requests()[0].payload.find(token), std::string::npos);
}

TEST_F(ChannelTest, NobodyAnsweringOrAnsweringLate) {
  // The expected text stops right before the secret's value, so the test does not fix what the
  // mask looks like; that the value is absent is checked separately.
  const std::string prefix =
      R"(Error: error sending request [{"workflow_id":"cli_request","slack_user":"",)"
      R"("input":{"command":"secret","subcommand":"create","flags":{"secret-value":)";
  // With no platform subscribed, the server itself answers that nobody is there, so this failure
  // does not have to wait for a timeout.
  CliResult noResponders =
      runChannelDriver({"send", "secret", "create", R"({"secret-value":"hunter2"})"}, env());
  EXPECT_EQ(noResponders.status, 1);
  EXPECT_EQ(noResponders.err.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(noResponders.err.ends_with("}}]: nats: no responders available for request\n"))
      << noResponders.err;
  EXPECT_EQ(noResponders.err.find("hunter2"), std::string::npos);

  // Now a subscriber exists but stays silent, so the request has to run out of time instead of
  // failing with no responders.
  DevPlatform platform = startPlatform({json{{"no_reply", true}}});
  CliResult timeout = runChannelDriver({"send", "secret", "list", "none", "300"}, env());
  EXPECT_EQ(timeout.status, 1);
  EXPECT_TRUE(timeout.err.ends_with("}}]: nats: timeout\n")) << timeout.err;
}

// Each case fails at a different stage: finding the creds, making the state directory, reaching a
// server, being let in by it, and reading the creds file. Output is compared in full, so an extra
// line fails the test as well.
TEST_F(ChannelTest, ConnectionFailures) {
  TempHome strangerHome;
  strangerHome.installCreds("stranger.creds");
  TempHome garbageHome;
  garbageHome.installCreds();
  // Overwrites creds that were installed properly, so the file is found and has owner-only
  // permissions, and only its content is wrong.
  writeFile(garbageHome.tokenFile(), "garbage", std::filesystem::perms(0600));
  TempHome noCredsHome;
  // The token file is a regular file, so no directory can be made beneath it and mkdir fails with
  // "not a directory".
  const std::string unmakeable = (garbageHome.tokenFile() / "home").string();  // under a file

  struct Case {
    const char* what;
    CliEnv env;
    std::string err;
  } cases[] = {
      {"no creds", CliEnv(noCredsHome, *server_),
       "Error: could not connect. please authenticate with:\n\ntavori-cli auth\n"},
      // what stopped ~/.tavori from being made is said
      {"HOME that cannot hold state", CliEnv(noCredsHome, *server_).set("HOME", unmakeable),
       "Error: error getting nats token file: mkdir " + unmakeable + "/.tavori: not a directory\n"},
      {"no server", CliEnv(home_).set("NATS_URL", "nats://127.0.0.1:1"),
       "Error: error connecting to nats: nats: no servers available for connection\n"},
      {"refused creds", CliEnv(strangerHome, *server_),
       "Error: error connecting to nats: nats: authorization violation\n"},
      {"garbage creds", CliEnv(garbageHome, *server_),
       "Error: error connecting to nats: nats: creds file holds no user JWT\n"},
  };
  for (const Case& c : cases) {
    CliResult run = runChannelDriver(sendSecretList(), c.env);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

// Nothing listens at the first address, and one dead entry must not fail the connection. The space
// after the comma has to be tolerated too.
TEST_F(ChannelTest, ServerListConnectsToTheServerThatIsThere) {
  DevPlatform platform = startPlatform({reply(R"({"success":true,"response":{}})")});
  CliResult run = runChannelDriver(sendSecretList(),
                                   env().set("NATS_URL", "nats://127.0.0.1:1, " + server_->url()));
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(ChannelTest, WaitForInboxMessage) {
  CliResult invalid = runChannelDriver({"wait", "", "1000"}, env());
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.err, "Error: nats: invalid subject\n");

  CliResult timeout = runChannelDriver({"wait", "inbox.nobody", "200"}, env());
  EXPECT_EQ(timeout.err, "Error: nats: timeout\n");

  // The platform publishes once the waiter listens; the payload arrives byte for byte.
  const std::string token = tokenFor("acme");
  // NATS does not keep a plain message for later subscribers, and the waiter starts only after the
  // trigger has finished. The publish therefore has to be held back, here for up to 20000 ms,
  // until someone listens on the inbox.
  DevPlatform platform = startPlatform({json{
      {"reply", R"({"success":true,"response":{}})"},
      {"publish", {{"subject", "inbox.uuid-1"}, {"payload", token}, {"timeout_ms", 20000}}}}});
  CliResult trigger = runChannelDriver(sendSecretList(), env());
  ASSERT_EQ(trigger.status, 0) << trigger.err;
  CliResult delivered = runChannelDriver({"wait", "inbox.uuid-1", "20000"}, env());
  EXPECT_EQ(delivered.status, 0) << delivered.err;
  EXPECT_EQ(delivered.out, token);
}

// Each connect signs a fresh server nonce; about one signature in 256 begins with a zero
// byte, which must never surface as a refused connection.
TEST_F(ChannelTest, ThousandsOfConnectsNeverFail) {
  // At one in 256, 3000 connects give about 12 signatures that begin with a zero byte, so a run
  // that meets none is very unlikely.
  CliResult run = runChannelDriver({"connect", "3000"}, env());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "connected 3000 times\n");
}

// The CPUs a thread may run on ("0-1"), as /proc shows them.
std::string allowedCpus(const std::filesystem::path& status) {
  std::ifstream file(status);
  const std::string key = "Cpus_allowed_list:";
  // A line such as "Cpus_allowed_list:", a tab and "0-1" gives "0-1": the search for the first
  // non-blank starts right after the key. A file that cannot be opened, or has no such line, gives
  // an empty string.
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(key)) return line.substr(line.find_first_not_of(" \t", key.size()));
  }
  return "";
}

// While a command waits for its reply, the NATS library's threads are kept to one CPU, the one
// the command started them on, and the command's own thread has every CPU it was given: what it
// starts later (a browser, say) is not kept to one.
TEST_F(ChannelTest, TheLibrarysThreadsKeepToOneCpuAndTheCommandToAllOfItsOwn) {
  std::string ours = allowedCpus("/proc/self/status");
  // A list without a comma or a dash names a single CPU, such as "3". Threads kept to one CPU
  // would then look the same as threads left alone, so there is nothing to test.
  if (ours.find_first_of(",-") == std::string::npos) GTEST_SKIP() << "one CPU only: " << ours;
  // The delayed reply keeps the command waiting for 1.5 seconds, which is the time in which its
  // threads can be looked at.
  DevPlatform platform =
      startPlatform({json{{"reply", R"({"success":true,"response":{"type":"list","response":[]}})"},
                          {"delay_ms", 1500}}});
  // Started directly rather than through runCli, because the test needs the process id while the
  // command is still running.
  Process cli = orThrow(Process::start({TAVORI_CLI_BINARY, {"secret", "list"}, env().vars()}));
  // Waits up to 5 seconds (200 times 25 ms). A recorded request proves that the command has
  // connected, so the library's threads exist by then.
  for (int i = 0; i < 200 && platform.requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(platform.requests().size(), 1u);

  std::map<pid_t, std::string> threads;  // thread id: its CPUs
  // Linux lists each thread of a process as a directory named by its thread id; the main thread's
  // id equals the process id, which is how the command's own thread is told apart below.
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(cli.pid()) + "/task")) {
    threads[std::stoi(task.path().filename().string())] = allowedCpus(task.path() / "status");
  }
  ProcessResult result = cli.collect(std::chrono::seconds(20));
  EXPECT_EQ(result.status, 0) << result.err;

  ASSERT_EQ(threads.size(), 4u);  // the command's and the library's three
  EXPECT_EQ(threads.at(cli.pid()), ours);
  std::string first;
  // The library's threads must each have a single CPU and all share the same one; which CPU it is
  // does not matter.
  for (const auto& [id, cpus] : threads) {
    if (id == cli.pid()) continue;
    EXPECT_EQ(cpus.find_first_of(",-"), std::string::npos) << "thread " << id << ": " << cpus;
    if (first.empty()) first = cpus;
    EXPECT_EQ(cpus, first);
  }
}

// The platform's operators know the client by its connection's name, as the server shows it.
TEST(ConnectionNameTest, TheServerKnowsTavoriCliAsConversationsManager) {
  // A server of its own, so that its closed connections are this test's alone.
  NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
  DevPlatform platform = orThrow(DevPlatform::start(
      server.url(), script({reply(okReply(R"({"type":"list","response":[]})"))})));
  TempHome home;
  home.installCreds();
  CliResult run = runCli({"secret", "list"}, CliEnv(home, server));
  ASSERT_EQ(run.status, 0) << run.err;

  // The rig's readiness probes close unnamed; the server notes a close soon after it happens.
  std::vector<std::string> named;
  // Looks at once and then every 50 ms, for about 5 seconds at most, and stops at the first named
  // connection. The comparison afterwards also fails if the list stayed empty or holds more than
  // one name.
  for (int i = 0; i < 100 && named.empty(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const std::string& name : connectionNames(server, Connections::Closed)) {
      if (!name.empty()) named.push_back(name);
    }
  }
  EXPECT_EQ(named, std::vector<std::string>{"conversations-manager"});
}

}  // namespace
}  // namespace tavori::rig
