// TLS with real nats-servers that demand it, certificates made by the test: the client trusts
// what the system's store, SSL_CERT_FILE or SSL_CERT_DIR trusts, checks the server's name, and
// never speaks in clear when its URL says tls://.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "certificates.h"
#include "dev_platform.h"
#include "nats_server.h"
#include "or_throw.h"
#include "run_cli.h"
#include "shared_server_test.h"
#include "shipped_catalog.h"
#include "stalling_peer.h"

namespace tavori::rig {
namespace {

const std::string kConnectError = "Error: error connecting to nats: nats: ";
const std::string kUntrusted =
    "tls error: certificate verify failed: unable to get local issuer certificate (SSL_CERT_FILE "
    "or SSL_CERT_DIR can name a certificate authority to trust)";
const std::string kAnswer = okReply(R"({"type":"string","response":"safe"})");
const std::string kAnswered = "type=string\nresource_name=\nfields=[]\nresponse=\"safe\"\n";

class TlsTest : public UserHomeTest {
 protected:
  // The servers (one whose certificate names 127.0.0.1 and localhost, one whose certificate
  // names another host) start once for all the tests here.
  static void SetUpTestSuite() {
    Result<const TestCertificates*> certificates = sharedCertificates();
    if (!certificates) {
      setUpError_ = new std::string(certificates.error().message);
      return;
    }
    certificates_ = *certificates;
    for (auto [server, files] : {std::pair{&tlsServer_, certificates_->server()},
                                 std::pair{&misnamedServer_, certificates_->misnamed()}}) {
      Result<NatsServer> started = NatsServer::start({.tls = files});
      if (!started) {
        setUpError_ = new std::string(started.error().message);
        return;
      }
      *server = new NatsServer(std::move(*started));
    }
  }
  static void TearDownTestSuite() {
    delete tlsServer_;
    delete misnamedServer_;
    delete setUpError_;
    tlsServer_ = misnamedServer_ = nullptr;
    setUpError_ = nullptr;
  }

  void SetUp() override {
    UserHomeTest::SetUp();
    ASSERT_EQ(setUpError_, nullptr) << *setUpError_;
  }

  static std::string tlsUrl(const NatsServer& server, const std::string& host = "127.0.0.1") {
    return "tls://" + host + ":" + std::to_string(server.port());
  }

  // A scripted platform on `server` that trusts the test's authority.
  DevPlatform startPlatform(const NatsServer& server) {
    return orThrow(DevPlatform::start(server.url(), script({reply(kAnswer)}),
                                      {{"SSL_CERT_FILE", certificates_->authority().string()}}));
  }

  static inline const TestCertificates* certificates_ = nullptr;
  static inline NatsServer* tlsServer_ = nullptr;
  static inline NatsServer* misnamedServer_ = nullptr;
  static inline std::string* setUpError_ = nullptr;
};

TEST_F(TlsTest, TrustedServerAnswers) {
  struct Case {
    std::string what;
    std::string url;
    std::string variable;
    std::string value;
  } cases[] = {
      {"tls:// by address", tlsUrl(*tlsServer_), "SSL_CERT_FILE",
       certificates_->authority().string()},
      {"tls:// by name", tlsUrl(*tlsServer_, "localhost"), "SSL_CERT_FILE",
       certificates_->authority().string()},
      {"authority from a directory", tlsUrl(*tlsServer_), "SSL_CERT_DIR",
       certificates_->authorityDir().string()},
      // A server that demands TLS gets it, verified, whatever the URL's scheme.
      {"nats:// upgraded", tlsServer_->url(), "SSL_CERT_FILE", certificates_->authority().string()},
  };
  for (const Case& c : cases) {
    DevPlatform platform = startPlatform(*tlsServer_);
    CliResult run = runChannelDriver({"send", "secret", "list", "none"},
                                     CliEnv(home_).set("NATS_URL", c.url).set(c.variable, c.value));
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.out, kAnswered) << c.what;
    EXPECT_EQ(platform.requests().size(), 1u) << c.what;
  }
}

// A certificate that fails verification ends the connection before anything is sent.
TEST_F(TlsTest, UnverifiedServerGetsNothing) {
  const std::string authority = certificates_->authority().string();
  const std::string other = certificates_->otherAuthority().string();
  struct Case {
    std::string what;
    const NatsServer* server;  // with a platform that would record a request
    std::string url;
    std::string trusted;  // SSL_CERT_FILE; empty: unset, the system's store alone
    std::string error;
  } cases[] = {
      {"unknown authority", tlsServer_, tlsUrl(*tlsServer_), "", kUntrusted},
      {"unknown authority, nats://", tlsServer_, tlsServer_->url(), "", kUntrusted},
      {"another authority", tlsServer_, tlsUrl(*tlsServer_), other, kUntrusted},
      // No platform can connect to that server either.
      {"another host's certificate, by name", nullptr, tlsUrl(*misnamedServer_, "localhost"),
       authority, "tls error: certificate verify failed: hostname mismatch (expected localhost)"},
      {"another host's certificate, by address", nullptr, misnamedServer_->url(), authority,
       "tls error: certificate verify failed: IP address mismatch"},
  };
  for (const Case& c : cases) {
    std::optional<DevPlatform> platform;
    if (c.server != nullptr) platform.emplace(startPlatform(*c.server));
    CliEnv env = CliEnv(home_).set("NATS_URL", c.url);
    if (!c.trusted.empty()) env.set("SSL_CERT_FILE", c.trusted);
    SCOPED_TRACE(c.what);
    expectRun({"secret", "list"}, env, "", kConnectError + c.error + "\n", 1);
    if (platform) {
      EXPECT_TRUE(platform->requests().empty());
    }
  }
}

// tls:// is a demand: a server without TLS is refused, never spoken to in clear, also when
// another URL of the list says nats://.
TEST_F(TlsTest, PlainServerIsRefusedWhenTlsIsAsked) {
  const std::string plainPort = std::to_string(server_->port());
  const std::string secureNotAvailable =
      "secure connection not available: the server does not offer TLS";
  for (const std::string& url :
       {"tls://127.0.0.1:" + plainPort, "nats://127.0.0.1:1, tls://127.0.0.1:" + plainPort,
        "TLS://127.0.0.1:" + plainPort, server_->url() + ",tls://127.0.0.1:1"}) {
    DevPlatform platform = startScripted(script({reply(kAnswer)}));
    SCOPED_TRACE(url);
    expectRun({"secret", "create", "-n", "db", "-v", "hunter2"}, CliEnv(home_).set("NATS_URL", url),
              "", kConnectError + secureNotAvailable + "\n", 1);
    EXPECT_TRUE(platform.requests().empty());
  }
}

TEST_F(TlsTest, SignInAndCommandsOnTheLocalPlatform) {
  const Environment trust = {{"SSL_CERT_FILE", certificates_->authority().string()}};
  TempDir logs;
  Result<Process> platform = startUntilReady(
      devPlatformCommand(tlsUrl(*tlsServer_, "localhost"),
                         {"--local", "--auto-approve", "--sign-in-port", "0"}, trust),
      logs.path() / "devplatform.log");
  ASSERT_TRUE(platform.has_value()) << platform.error().message;

  TempHome fresh;
  CliEnv env = CliEnv(fresh)
                   .set("NATS_URL", tlsUrl(*tlsServer_, "localhost"))
                   .set("SSL_CERT_FILE", certificates_->authority().string());
  CliResult signedIn = runCli({"auth", "-t", fixturePath("client.creds").string()}, env);
  EXPECT_EQ(signedIn.err, "");
  EXPECT_EQ(signedIn.status, 0);
  EXPECT_TRUE(signedIn.out.ends_with("\n\nhello Developer, Authentication Successful\n"))
      << signedIn.out;
  CliResult listed = runCli({"workflow", "list"}, env);
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.out, kShippedWorkflows);
  EXPECT_EQ(platform->stop(), 0);
}

// A peer that stops in the middle of a TLS record, or of the handshake, and holds the connection
// far longer than any limit: each wait ends by the client's own limit, as it does in clear.
TEST_F(TlsTest, EveryLimitHoldsWhateverThePeerHolds) {
  enum class Wait { Reply, SignIn, Completion, Connect };
  struct Case {
    std::string what;
    StallAt stallAt;
    bool tls;
    std::string scheme;
    Wait wait;
  } cases[] = {
      {"a reply cut short, tls://", StallAt::Message, true, "tls://", Wait::Reply},
      {"a reply cut short, nats:// upgraded", StallAt::Message, true, "nats://", Wait::Reply},
      {"a reply cut short, in clear", StallAt::Message, false, "nats://", Wait::Reply},
      {"a sign-in cut short, tls://", StallAt::Message, true, "tls://", Wait::SignIn},
      {"a sign-in cut short, nats:// upgraded", StallAt::Message, true, "nats://", Wait::SignIn},
      {"a sign-in cut short, in clear", StallAt::Message, false, "nats://", Wait::SignIn},
      {"completion's reply cut short, tls://", StallAt::Message, true, "tls://", Wait::Completion},
      {"completion's reply cut short, nats:// upgraded", StallAt::Message, true, "nats://",
       Wait::Completion},
      {"completion's reply cut short, in clear", StallAt::Message, false, "nats://",
       Wait::Completion},
      {"completion, a handshake never answered", StallAt::TlsHandshake, true, "tls://",
       Wait::Completion},
      {"a handshake never answered, tls://", StallAt::TlsHandshake, true, "tls://", Wait::Connect},
      {"a handshake never answered, nats:// upgraded", StallAt::TlsHandshake, true, "nats://",
       Wait::Connect},
      {"a handshake answered a byte at a time", StallAt::TlsTrickle, true, "tls://", Wait::Connect},
  };
  // Well below the peer's hold of two minutes: a run still waiting then is killed and fails.
  constexpr std::chrono::seconds kRunLimit{30};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StallingPeer peer(c.stallAt, c.tls ? std::optional(certificates_->server()) : std::nullopt);
    CliEnv env = CliEnv(home_)
                     .set("NATS_URL", c.scheme + "127.0.0.1:" + std::to_string(peer.port()))
                     .set("SSL_CERT_FILE", certificates_->authority().string());
    CliResult run;
    switch (c.wait) {
      case Wait::Reply:
        run = runChannelDriver({"send", "secret", "list", "none", "1500"}, env);
        EXPECT_TRUE(run.err.ends_with("]: nats: timeout\n")) << run.err;
        break;
      case Wait::SignIn:
        run = runChannelDriver({"wait", "inbox.uuid-1", "1500"}, env);
        EXPECT_EQ(run.err, "Error: nats: timeout\n");
        break;
      case Wait::Connect:
        run = runChannelDriver({"within", "secret", "list", "1500"}, env);
        EXPECT_EQ(run.err, "Error: error connecting to nats: nats: timeout\n");
        break;
      case Wait::Completion:
        run = runCli({"__complete", "secret", "delete", "-n", "a"}, env, kRunLimit);
        EXPECT_EQ(run.out, ":4\n");
        EXPECT_EQ(run.err, "");
        break;
    }
    EXPECT_EQ(run.status, c.wait == Wait::Completion ? 0 : 1);
    EXPECT_TRUE(peer.stalled());
  }
}

}  // namespace
}  // namespace tavori::rig
