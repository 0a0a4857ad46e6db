// auth through the real binary: the whole sign-in against the devplatform, which delivers the
// token once the client listens; the files it leaves; every failure on its stream.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands_fixture.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The request auth sends: no flags, the stored token if any.
std::string getUrlRequest(const std::string& authToken) {
  // The flags go in as the raw JSON text null, and an empty token stands for a user who has never
  // signed in.
  return requestEnvelope("auth", "get_url", "null", authToken);
}

// Runs the real binary against a scripted platform on the shared server. A test has to keep the
// platform in a variable until the run is over: a discarded one would be destroyed at once, before
// the client could ask it anything.
class AuthTest : public SharedServerTest {
 protected:
  DevPlatform startPlatform(const json& script) { return startScripted(script); }

  CliResult auth(const TempHome& home, const fs::path& credsFile) {
    return runCli({"auth", "-t", credsFile.string()}, CliEnv(home, *server_));
  }

  // A set, since directory order is unspecified. Hidden and temporary files are listed as well, so
  // comparing with the two expected names also proves that nothing was left beside them. The
  // directory must exist, or the iterator throws.
  static std::set<std::string> entriesOf(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// The first line of output, printed even when the credentials file turns out to be missing; the
// failure tests use its length to find where the message after it starts.
std::string announced(const fs::path& credsFile) {
  return "auth called with token file " + credsFile.string() + "\n";
}

// The whole standard output of a successful sign-in by somebody with a name; without one the
// greeting also loses the space before the name, so that case is built separately.
std::string greeted(const fs::path& credsFile, const std::string& name) {
  return announced(credsFile) + "Please visit " + kSignInUrl + " to authenticate\n\nhello " + name +
         ", Authentication Successful\n";
}

// A first sign-in from an empty home: one request, both files written with owner-only access, then
// a second command that works from those files.
TEST_F(AuthTest, SignInStoresTheCredentialsAndTheDeliveredToken) {
  TempHome home;  // never signed in: no ~/.tavori yet
  DevPlatform platform = startPlatform(signInScript(kToken));
  fs::path creds = fixturePath("client.creds");

  CliResult run = auth(home, creds);

  EXPECT_EQ(run.out, greeted(creds, "Ann"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // With no token stored there is no organization to address, so the request goes to the starter
  // subject; the command after the sign-in goes to kSubject.
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{{"tavori.temporal/starter", getUrlRequest("")}}));
  EXPECT_EQ(readFile(home.tokenFile()), readFile(creds));
  EXPECT_EQ(readFile(home.authFile()), kToken);
  EXPECT_EQ(permissionsOf(home.tavoriDir()), fs::perms(0700));
  EXPECT_EQ(permissionsOf(home.tokenFile()), fs::perms(0600));
  EXPECT_EQ(permissionsOf(home.authFile()), fs::perms(0600));
  EXPECT_EQ(entriesOf(home.tavoriDir()), (std::set<std::string>{"auth_file", "token_file"}));

  // The stored identity serves the next command.
  platform.stop();
  // A new script on the same server: the first platform has been stopped, so it can neither answer
  // nor record this request.
  DevPlatform next =
      startPlatform(script({reply(okReply(R"({"type":"string","response":"ok"})"))}));
  EXPECT_EQ(runCli({"workflow", "list"}, CliEnv(home, *server_)).out, "ok\n");
  ASSERT_EQ(next.requests().size(), 1u);
  EXPECT_EQ(next.requests()[0].subject, kSubject);
}

TEST_F(AuthTest, SignInAgainFromTheStoredCredentialsReplacesTheToken) {
  TempHome home;
  home.installCreds();
  home.writeAuthFile(kToken);
  // Read before the run, because the file is both source and target: a copy that emptied it on
  // opening would otherwise have nothing to be compared with.
  const std::string creds = *readFile(home.tokenFile());
  const std::string newToken =
      tokenWithClaims(R"({"organization_name":"globex","email":"ann@globex.com","name":"Ann B."})");
  DevPlatform platform = startPlatform(signInScript(newToken));

  CliResult run = auth(home, home.tokenFile());  // the stored file copied onto itself

  EXPECT_EQ(run.out, greeted(home.tokenFile(), "Ann B."));
  EXPECT_EQ(run.status, 0) << run.err;
  // Asked as the user signed in before: that organization's subject, that token.
  EXPECT_EQ(platform.requests(), (std::vector<RecordedRequest>{{kSubject, getUrlRequest(kToken)}}));
  EXPECT_EQ(readFile(home.tokenFile()), creds);
  EXPECT_EQ(readFile(home.authFile()), newToken);
}

// Each case delivers one token. The first four decode to an object of claims and are stored,
// whatever their signature or expiry; the last four fail to parse or hold no such object, and end
// with status 1 and the earlier token kept.
TEST_F(AuthTest, DeliveredTokensAreStoredOnlyWhenTheyDecode) {
  const std::string claims = R"({"organization_name":"acme","email":"ann@example.com"})";
  struct Case {
    std::string what;
    std::string token;
    std::string name;  // greeted as: the name, else the e-mail address, else nobody
    std::string err;
  } cases[] = {
      {"unsigned", unsignedToken(R"({"alg":"none"})", R"({"object":)" + claims + "}", ""),
       "ann@example.com", ""},
      {"expired",
       unsignedToken(R"({"alg":"RS256"})",
                     R"({"exp":946684800,"object":{"name":"Ann","email":"a@x"}})"),
       "Ann", ""},
      {"name not text", tokenWithClaims(R"({"name":{"first":"Ann"},"email":"ann@example.com"})"),
       "ann@example.com", ""},
      {"no name, no email", tokenWithClaims(R"({"organization_name":"acme"})"), "", ""},
      {"malformed", "not-a-token", "",
       "Error: failed to parse token: token contains an invalid number of segments\n"},
      {"unknown algorithm", unsignedToken(R"({"alg":"XS1"})", R"({"object":{}})"), "",
       "Error: failed to parse token: signing method (alg) is unavailable.\n"},
      {"no object", unsignedToken(R"({"alg":"HS256"})", R"({"name":"Ann"})"), "",
       "Error: claims are not assignable to map[string]any\n"},
      {"object not an object", unsignedToken(R"({"alg":"HS256"})", R"({"object":"Ann"})"), "",
       "Error: claims are not assignable to map[string]any\n"},
  };
  fs::path creds = fixturePath("client.creds");
  for (const Case& c : cases) {
    TempHome home;
    // A marker that tells a kept file from a rewritten one. It is no token itself, and the cases
    // that succeed show that such content does not stop a new sign-in.
    home.writeAuthFile("earlier token");
    DevPlatform platform = startPlatform(signInScript(c.token));
    CliResult run = auth(home, creds);
    std::string visit = announced(creds) + "Please visit " + kSignInUrl + " to authenticate\n";
    if (c.err.empty()) {
      std::string greeting = c.name.empty() ? "\nhello, Authentication Successful\n"
                                            : "\nhello " + c.name + ", Authentication Successful\n";
      EXPECT_EQ(run.out, visit + greeting) << c.what;
      EXPECT_EQ(run.status, 0) << c.what;
      EXPECT_EQ(readFile(home.authFile()), c.token) << c.what;
    } else {
      EXPECT_EQ(run.out, visit) << c.what;
      EXPECT_EQ(run.status, 1) << c.what;
      EXPECT_EQ(readFile(home.authFile()), "earlier token") << c.what;
    }
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

// The credentials are accepted and the platform delivers, so only writing the token fails: the
// visit line is out already, and the error goes to standard error.
TEST_F(AuthTest, AuthFileThatCannotBeReplacedIsAFailure) {
  TempHome home;
  // Comes first because create_directory makes just the last level of a path: without ~/.tavori it
  // would throw.
  home.installCreds();
  fs::create_directory(home.authFile());  // in the way of the token
  DevPlatform platform = startPlatform(signInScript(kToken));
  fs::path creds = fixturePath("client.creds");

  CliResult run = auth(home, creds);

  EXPECT_EQ(run.out, announced(creds) + "Please visit " + kSignInUrl + " to authenticate\n");
  EXPECT_EQ(run.err, "Error: write " + home.authFile().string() + ": is a directory\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(entriesOf(home.tavoriDir()), (std::set<std::string>{"auth_file", "token_file"}));
}

// Failures up to the point where the client would wait for a token, each with a fresh home. The
// messages go to standard output without a final line feed, except for the missing subject, which
// is reported on standard error; the status is 1 throughout.
TEST_F(AuthTest, FailuresBeforeTheWait) {
  TempDir files;
  fs::path missing = files.path() / "missing.creds";
  fs::path creds = fixturePath("client.creds");
  fs::path stranger = fixturePath("stranger.creds");
  const std::string visitNobody = "Please visit  to authenticate\n";
  struct Case {
    fs::path credsFile;
    std::string reply;
    std::string out;  // after the announcement
    std::string err;
    // 0 when the failure comes before get_url could be sent, 1 when it comes from the reply.
    size_t requests;
  } cases[] = {
      {missing, okReply("{}"),
       "Error Storing Credentials: source file " + missing.string() + " not found", "", 0},
      {files.path(), okReply("{}"),
       "Error Storing Credentials: " + files.path().string() + " is not a regular file", "", 0},
      {stranger, okReply("{}"),
       "Connection Error: error connecting to nats: nats: authorization violation", "", 0},
      {creds, R"({"success":false,"error":"sign-in is closed"})",
       "Connection Error: tavori Error: sign-in is closed", "", 1},
      {creds, "ok", "Connection Error: error unmarshalling response [ok]: ", "", 1},
      {creds, okReply(R"({"error":"maintenance","response":{"url":"u","uuid":"s"}})"),
       "maintenance\nError: maintenance", "", 1},
      {creds, okReply(R"({"response":{"url":"u","uuid":7}})"),
       "wrong response: json: cannot unmarshal number into field \"uuid\" of type string", "", 1},
      {creds, okReply(R"({"response":["u"]})"),
       "wrong response: json: cannot unmarshal array into object", "", 1},
      {creds, okReply("{}"), "wrong response: unexpected end of JSON input", "", 1},
      // no subject to wait on
      {creds, okReply(R"({"response":null})"), visitNobody, "Error: nats: invalid subject\n", 1},
      {creds, okReply(R"({"response":{"url":null}})"), visitNobody,
       "Error: nats: invalid subject\n", 1},
  };
  for (const Case& c : cases) {
    TempHome home;
    DevPlatform platform = startPlatform(script({reply(c.reply)}));
    CliResult run = auth(home, c.credsFile);
    std::string what = c.credsFile.string() + " <- " + c.reply;
    // A reply that cannot be decoded shows the decoder's own words after the prefix.
    if (c.reply == "ok") {
      EXPECT_TRUE(run.out.starts_with(announced(c.credsFile) + c.out)) << what << run.out;
      // Searched from behind the announcement's own line feed: the decoder's words must stay on
      // one line and end without a line feed.
      EXPECT_EQ(run.out.find('\n', announced(c.credsFile).size()), std::string::npos) << what;
    } else {
      EXPECT_EQ(run.out, announced(c.credsFile) + c.out) << what;
    }
    EXPECT_EQ(run.err, c.err) << what;
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_EQ(platform.requests().size(), c.requests) << what;
    // A first sign-in that fails stores nothing: commands then say to sign in.
    if (fs::exists(home.tavoriDir())) {
      // The directory may have been made before the failure, but must then be empty.
      EXPECT_TRUE(entriesOf(home.tavoriDir()).empty()) << what;
    }
  }
}

// Everything `auth` stores, as it stands.
struct StoredPair {
  std::optional<std::string> creds;
  std::optional<std::string> token;
  // Compares both members, so a new token beside old credentials equals neither the old pair nor
  // the new one; the killed sign-in test relies on this.
  bool operator==(const StoredPair&) const = default;
};

StoredPair storedPair(const TempHome& home) {
  return {readFile(home.tokenFile()), readFile(home.authFile())};
}

// A user signed in before: their credentials and token, which a failed sign-in must not touch.
class SignedInAuthTest : public AuthTest {
 protected:
  // The snapshot is taken last, once both files are in place; later comparisons are with these
  // bytes.
  void SetUp() override {
    AuthTest::SetUp();
    home_.installCreds();
    home_.writeAuthFile(kToken);
    before_ = storedPair(home_);
  }

  // Both files byte for byte as they were, nothing beside them, and the identity still works.
  void expectStillSignedIn(const std::string& what) {
    EXPECT_EQ(storedPair(home_), before_) << what;
    EXPECT_EQ(entriesOf(home_.tavoriDir()), (std::set<std::string>{"auth_file", "token_file"}))
        << what;
    // The stored files are put to use as well as compared. Callers stop their own platform first,
    // so that this one alone answers the command.
    DevPlatform platform =
        startPlatform(script({reply(okReply(R"({"type":"string","response":"db"})"))}));
    CliResult list = runCli({"secret", "list"}, CliEnv(home_, *server_));
    EXPECT_EQ(list.out, "db\n") << what << list.err;
    EXPECT_EQ(list.status, 0) << what;
  }

  TempHome home_;
  StoredPair before_;
};

TEST_F(SignedInAuthTest, AFailedSignInLeavesTheStoredIdentityAsItWas) {
  TempDir files;
  fs::path creds = fixturePath("client.creds");
  struct Case {
    std::string what;
    fs::path credsFile;
    std::optional<nlohmann::json> script;  // no platform when absent
    std::string outStart;                  // after the announcement
  } cases[] = {
      {"unreadable source", files.path() / "missing.creds", script({reply(okReply("{}"))}),
       "Error Storing Credentials: source file "},
      {"creds without a JWT", files.write("junk.creds", "not creds\n"),
       script({reply(okReply("{}"))}), "Connection Error: error connecting to nats: "},
      {"refused by the server", fixturePath("stranger.creds"), script({reply(okReply("{}"))}),
       "Connection Error: error connecting to nats: nats: authorization violation"},
      {"no platform", creds, std::nullopt, "Connection Error: error sending request ["},
      {"get_url refused", creds,
       script({reply(R"({"success":false,"error":"sign-in is closed"})")}),
       "Connection Error: tavori Error: sign-in is closed"},
      {"the wait fails", creds, script({reply(okReply(R"({"response":null})"))}),
       "Please visit  to authenticate\n"},
      {"a token that does not decode", creds, signInScript("not-a-token"),
       "Please visit " + kSignInUrl + " to authenticate\n"},
  };
  for (const Case& c : cases) {
    std::optional<DevPlatform> platform;
    if (c.script) platform.emplace(startPlatform(*c.script));
    CliResult run = auth(home_, c.credsFile);
    EXPECT_TRUE(run.out.starts_with(announced(c.credsFile) + c.outStart)) << c.what << run.out;
    EXPECT_EQ(run.status, 1) << c.what;
    // Gone before the check below starts a platform of its own on the same server.
    platform.reset();
    expectStillSignedIn(c.what);
  }
}

// Ctrl-C, a kill or a closed terminal while the user has not signed in yet.
TEST_F(SignedInAuthTest, AnInterruptedSignInLeavesTheStoredIdentityAsItWas) {
  fs::path creds = fixturePath("client.creds");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // The reply gives the address but no token follows, so the client is still waiting when the
    // signal comes.
    DevPlatform platform = startPlatform(script({reply(signInUrlReply())}));
    Result<Process> run = Process::start(
        {TAVORI_CLI_BINARY, {"auth", "-t", creds.string()}, CliEnv(home_, *server_).vars()});
    ASSERT_TRUE(run.has_value()) << run.error().message;
    // Waits for the visit line, which proves that the client has its reply and only the token is
    // outstanding; a signal sent earlier could land before the sign-in had really begun. Each line
    // has ten seconds to come.
    for (std::string line; line.find("Please visit") == std::string::npos;) {
      Result<std::string> next = run->readLine(std::chrono::seconds(10));
      ASSERT_TRUE(next.has_value()) << next.error().message;
      line = *next;
    }
    ::kill(run->pid(), signal);
    // A death by signal reads as 128 plus its number, as in a shell: 130 for SIGINT, 143 for
    // SIGTERM, 129 for SIGHUP.
    EXPECT_EQ(run->wait(std::chrono::seconds(10)), 128 + signal) << signal;
    platform.stop();
    expectStillSignedIn("signal " + std::to_string(signal));
  }
}

TEST_F(SignedInAuthTest, ASuccessfulSignInReplacesBoth) {
  TempDir files;
  // The added line feeds change the bytes but not the credentials, so the stored file shows
  // whether it was really replaced.
  fs::path newCreds = files.write("new.creds", *readFile(fixturePath("client.creds")) + "\n\n");
  const std::string newToken =
      tokenWithClaims(R"({"organization_name":"acme","email":"ann@example.com","name":"Ann B."})");
  DevPlatform platform = startPlatform(signInScript(newToken));
  CliResult run = auth(home_, newCreds);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(storedPair(home_), (StoredPair{readFile(newCreds), newToken}));
  EXPECT_EQ(entriesOf(home_.tavoriDir()), (std::set<std::string>{"auth_file", "token_file"}));
}

// Killed at any moment, a sign-in leaves the old pair or the new one, never one of each: the
// next command to read the state finishes a replacement that was committed.
TEST_F(SignedInAuthTest, AKilledSignInLeavesOneWholeIdentity) {
  // One full sign-in is timed, then forty are killed after random delays, each starting from the
  // old identity and each followed by a command that reads the state before the files are
  // compared.
  TempDir files;
  fs::path newCreds = files.write("new.creds", *readFile(fixturePath("client.creds")) + "\n\n");
  const std::string newToken =
      tokenWithClaims(R"({"organization_name":"acme","email":"ann@example.com","name":"Ann B."})");
  const StoredPair after{readFile(newCreds), newToken};
  // Kills spread over a whole sign-in's length, as long as one takes on this machine now.
  auto started = std::chrono::steady_clock::now();
  {
    DevPlatform platform = startPlatform(signInScript(newToken));
    ASSERT_EQ(auth(home_, newCreds).status, 0);
  }
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  // The timed run has replaced the identity; this puts back what SetUp stored and before_ holds.
  home_.installCreds();
  home_.writeAuthFile(kToken);
  std::mt19937 random(std::random_device{}());
  // Up to 1.2 times the measured length, so that some kills can come after the end: 500000 µs
  // gives delays from 0 to 600000.
  std::uniform_int_distribution<int64_t> delayUs(0, whole.count() * 6 / 5);
  std::map<std::string, int> seen;
  for (int i = 0; i < 40; ++i) {
    DevPlatform platform = startPlatform(signInScript(newToken));
    Result<Process> run = Process::start(
        {TAVORI_CLI_BINARY, {"auth", "-t", newCreds.string()}, CliEnv(home_, *server_).vars()});
    ASSERT_TRUE(run.has_value()) << run.error().message;
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(run->pid(), SIGKILL);
    // Only the end is asserted, not a status: the client may have finished before the kill. It
    // must be gone before the next command touches the same files.
    ASSERT_TRUE(run->wait(std::chrono::seconds(10)).has_value());
    // Any command reads the state first; this one then finds no server.
    runCli({"secret", "list"}, CliEnv(home_).set("NATS_URL", "nats://127.0.0.1:1"));
    // Read only after that command, since it may have just completed a replacement the kill cut
    // short.
    StoredPair pair = storedPair(home_);
    EXPECT_TRUE(pair == before_ || pair == after) << "run " << i;
    EXPECT_EQ(entriesOf(home_.tavoriDir()).count("token_file"), 1u) << "run " << i;
    ++seen[pair == before_ ? "old" : "new"];
    // Back to the old identity for the next run.
    home_.installCreds();
    home_.writeAuthFile(kToken);
  }
  // The figures, for whoever wonders whether the kills landed on both sides of the commit.
  std::cout << "old pairs: " << seen["old"] << ", new pairs: " << seen["new"] << "\n";
}

// What stops ~/.tavori from being made is said, not what follows from its absence.
TEST_F(AuthTest, AHomeWhereTheStateDirectoryCannotBeMadeSaysWhy) {
  TempDir files;
  // "plain" is a regular file used as if it were a directory, so mkdir fails with ENOTDIR; in the
  // next case "missing" does not exist, which gives ENOENT because mkdir makes no parents.
  fs::path underAFile = files.write("plain", "x") / "home";
  fs::path underNothing = files.path() / "missing" / "home";
  fs::path creds = fixturePath("client.creds");
  struct Case {
    fs::path home;
    std::string reason;
  } cases[] = {
      {underAFile, "not a directory"},
      {underNothing, "no such file or directory"},
  };
  for (const Case& c : cases) {
    DevPlatform platform = startPlatform(signInScript(kToken));
    // Serves only to build the environment; HOME is then set to the path under test.
    TempHome unused;
    CliResult run = runCli({"auth", "-t", creds.string()},
                           CliEnv(unused, *server_).set("HOME", c.home.string()));
    EXPECT_EQ(run.out, announced(creds) + "Error Storing Credentials: mkdir " +
                           (c.home / ".tavori").string() + ": " + c.reason)
        << c.home;
    EXPECT_EQ(run.err, "") << c.home;
    EXPECT_EQ(run.status, 1) << c.home;
    EXPECT_EQ(platform.requests().size(), 0u) << c.home;
  }
}

// Refused while the arguments are read: the usage goes to standard error, standard output stays
// empty and ~/.tavori is not made.
TEST_F(AuthTest, TokenFileFlagIsRequired) {
  TempHome home;
  CliResult run = runCli({"auth"}, CliEnv(home, *server_));
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("Error: required flag(s) \"token-file\" not set\nUsage:\n"))
      << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(home.tavoriDir()));
}

}  // namespace
}  // namespace tavori::rig
