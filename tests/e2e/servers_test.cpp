// The client and the local platform on NATS servers of every kind: one that asks no sign-in,
// a cluster whose first member is down, peers that greet with a broken or hostile INFO, and a
// server that goes while a reply is awaited.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dev_platform.h"
#include "expected_requests.h"
#include "loopback_listener.h"
#include "nats_server.h"
#include "or_throw.h"
#include "run_cli.h"
#include "shipped_catalog.h"

namespace tavori::rig {
namespace {

using namespace std::chrono_literals;

const std::string kSecretListRequest = requestEnvelope("secret", "list", "null", "");

NatsServer startServer(const NatsServerOptions& options = {}) {
  return orThrow(NatsServer::start(options));
}

DevPlatform startScripted(const std::string& url, const std::string& replyPayload) {
  return orThrow(DevPlatform::start(url, script({reply(replyPayload)})));
}

// A server that asks no sign-in (as Debian's nats-server starts out) sends no nonce: the
// client connects without a signature, and works as with any other server.
TEST(NoSignInServerTest, RequestsGoOutAndRepliesComeBack) {
  NatsServer server = startServer({.operatorMode = false});
  DevPlatform platform =
      startScripted(server.url(), okReply(R"({"type":"string","response":"pong"})"));
  TempHome home;
  home.installCreds();
  CliResult run = runChannelDriver({"send", "secret", "list", "none"}, CliEnv(home, server));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "type=string\nresource_name=\nfields=[]\nresponse=\"pong\"\n");
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{{"tavori.temporal/starter", kSecretListRequest}}));
}

TEST(NoSignInServerTest, SignInAndCommandsOnTheLocalPlatform) {
  NatsServer server = startServer({.operatorMode = false});
  TempDir logs;
  Result<Process> platform = startUntilReady(
      devPlatformCommand(server.url(), {"--local", "--auto-approve", "--sign-in-port", "0"}),
      logs.path() / "devplatform.log");
  ASSERT_TRUE(platform.has_value()) << platform.error().message;

  TempHome home;  // signs in from nothing, as a new user does
  CliEnv env(home, server);
  CliResult signedIn = runCli({"auth", "-t", fixturePath("client.creds").string()}, env);
  EXPECT_EQ(signedIn.err, "");
  EXPECT_EQ(signedIn.status, 0);
  EXPECT_TRUE(signedIn.out.ends_with("\n\nhello Developer, Authentication Successful\n"))
      << signedIn.out;

  CliResult listed = runCli({"secret", "list"}, env);
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, kShippedSecrets);
  EXPECT_EQ(platform->stop(), 0);
}

// A loopback peer that greets every connection with fixed bytes and keeps what it receives.
// It speaks no NATS: it plays a server that is broken or hostile.
class GreetingPeer {
 public:
  explicit GreetingPeer(std::string greeting) : greeting_(std::move(greeting)) {
    thread_ = std::thread([this] { serve(); });
  }
  GreetingPeer(const GreetingPeer&) = delete;
  GreetingPeer& operator=(const GreetingPeer&) = delete;
  ~GreetingPeer() { stop(); }

  std::string url() const { return listener_.url(); }

  // Stops taking connections once the one in hand has ended, then tells what arrived.
  std::string stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd entry{listener_.fd(), POLLIN, 0};
      if (::poll(&entry, 1, 50) != 1) continue;
      int connection = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ::send(connection, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
      // Whatever the client sends, until it closes (it has exited) or 10 s have passed. The
      // peer answers nothing: once the client has spoken, it hangs up its side.
      auto deadline = std::chrono::steady_clock::now() + 10s;
      char buffer[4096];
      while (!greeting_.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd input{connection, POLLIN, 0};
        if (::poll(&input, 1, 50) != 1) continue;
        ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        if (received_.empty()) ::shutdown(connection, SHUT_WR);
        received_.append(buffer, static_cast<size_t>(count));
      }
      ::close(connection);
    }
  }

  std::string greeting_;  // empty: the connection is closed at once
  LoopbackListener listener_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
  std::string received_;  // read by stop() after the thread has ended
};

// Whatever the peer sends, the client ends with one line saying what went wrong: never a
// crash, never a hang.
TEST(HostilePeerTest, EndsWithOneClearErrorLine) {
  const std::string prefix = "Error: error connecting to nats: nats: ";
  struct Case {
    std::string greeting;
    std::string error;
  } cases[] = {
      {"INFO {bad\r\n", "protocol error: missing quote: 'bad'"},
      {"INFO not json\r\n", "protocol error: incorrect JSON string: 'not json'"},
      {"HELLO\r\n", "protocol error: unexpected protocol: got 'HELLO' instead of 'INFO'"},
      {"INFO {\"server_id\":\"x\",\"nonce\":123}\r\n",
       "protocol error: invalid protocol: asked for field 'nonce' as type 1, but got type 3 "
       "when parsing"},
      // Terminal control sequences from the peer never reach the user's screen.
      {"INFO {\x1b[2J\x07\r\n", "protocol error: missing quote: '?[2J?'"},
      {"INFO {\"server_id\":\"" + std::string(70000, 'x') + "\"}\r\n", "protocol line too long"},
      {"", "connection closed"},
      // It asks for a sign-in, but gives nothing to sign.
      {"INFO {\"server_id\":\"x\",\"auth_required\":true,\"nonce\":\"\"}\r\n",
       "the server sent an empty nonce to sign"},
      // It wants TLS, but cannot speak it.
      {"INFO {\"server_id\":\"x\",\"tls_required\":true}\r\n",
       "tls error: handshake failed: unexpected eof while reading"},
  };
  TempHome home;
  home.installCreds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.greeting.substr(0, 60));
    GreetingPeer peer(c.greeting);
    expectRun({"secret", "list"}, CliEnv(home).set("NATS_URL", peer.url()), "",
              prefix + c.error + "\n", 1);
    // A connection that failed sent nothing: no credentials, no signature, no request.
    EXPECT_EQ(peer.stop().find("CONNECT"), std::string::npos);
  }
}

TEST(HostilePeerTest, TheLocalPlatformRefusesToStartWithOneClearLine) {
  GreetingPeer peer("INFO {bad\r\n");
  Result<ProcessResult> run =
      runProcess(devPlatformCommand(peer.url(), {"--local", "--sign-in-port", "0"}), kCliTimeout);
  ASSERT_TRUE(run.has_value()) << run.error().message;
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, "tavori-devplatform: connecting to " + peer.url() +
                          ": nats: protocol error: missing quote: 'bad'\n");
  EXPECT_EQ(run->status, 1);
}

// Three members: B and C route to A, C also to B. With A down, a client given A and B reaches
// the platform connected to C through B.
TEST(ClusterTest, RequestsReachThePlatformThroughAnyMemberThatIsUp) {
  NatsServer a = startServer({.cluster = true});
  NatsServer b = startServer({.cluster = true, .routes = {a.routeUrl()}});
  NatsServer c = startServer({.cluster = true, .routes = {a.routeUrl(), b.routeUrl()}});
  DevPlatform platform =
      startScripted(c.url(), okReply(R"({"type":"string","response":"from c"})"));
  Result<void> routed = waitForRoute(b, c);
  ASSERT_TRUE(routed.has_value()) << routed.error().message;
  a.stop();

  TempHome home;
  home.installCreds();
  CliEnv env = CliEnv(home).set("NATS_URL", a.url() + "," + b.url());
  CliResult run = runChannelDriver({"send", "secret", "list", "none"}, env);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "type=string\nresource_name=\nfields=[]\nresponse=\"from c\"\n");
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{{"tavori.temporal/starter", kSecretListRequest}}));

  // With every member down, one line says so.
  b.stop();
  c.stop();
  expectRun({"secret", "list"},
            CliEnv(home).set("NATS_URL", a.url() + ", " + b.url() + ", " + c.url()), "",
            "Error: error connecting to nats: nats: no servers available for connection\n", 1);
}

// The request is on its way when `server` goes: it is stopped once the platform has the request.
// The channel driver runs meanwhile on a thread of the test's own.
CliResult sendWhileStopping(NatsServer& server, const DevPlatform& platform, const CliEnv& env,
                            const std::string& timeoutMs) {
  CliResult run;
  std::thread client([&] {
    run = runChannelDriver({"send", "secret", "list", "none", timeoutMs}, env);
  });
  for (int i = 0; i < 200 && platform.requests().empty(); ++i) std::this_thread::sleep_for(50ms);
  server.stop();
  client.join();
  return run;
}

// A server gone while the reply is awaited: the request ends at its time limit, neither before
// nor after it, and is not sent again.
TEST(ServerGoneTest, TheRequestEndsAtItsTimeLimit) {
  NatsServer server = startServer();
  DevPlatform platform = orThrow(DevPlatform::start(server.url(), script({{{"no_reply", true}}})));
  TempHome home;
  home.installCreds();
  auto start = std::chrono::steady_clock::now();
  CliResult run = sendWhileStopping(server, platform, CliEnv(home, server), "3000");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with("}}]: nats: timeout\n")) << run.err;
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 20s);
  EXPECT_EQ(platform.requests().size(), 1u);
}

// The member a client is connected to goes while the reply is awaited: the client moves to
// another member it learnt of, listens there again, and the reply, sent later, reaches it.
TEST(ServerGoneTest, TheReplyComesThroughTheMemberTheClientMovedTo) {
  NatsServer a = startServer({.cluster = true});
  NatsServer b = startServer({.cluster = true, .routes = {a.routeUrl()}});
  DevPlatform platform = orThrow(DevPlatform::start(
      b.url(), script({{{"reply", R"({"success":true,"response":{"type":"string",)"
                                  R"("response":"late"}})"},
                        {"delay_ms", 3000}}})));
  Result<void> routed = waitForRoute(a, b);
  ASSERT_TRUE(routed.has_value()) << routed.error().message;
  TempHome home;
  home.installCreds();
  CliResult run = sendWhileStopping(a, platform, CliEnv(home, a), "20000");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "type=string\nresource_name=\nfields=[]\nresponse=\"late\"\n");
  EXPECT_EQ(platform.requests().size(), 1u);
}

}  // namespace
}  // namespace tavori::rig
