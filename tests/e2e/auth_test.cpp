// auth through the real binary: the whole sign-in against the devplatform, which delivers the
// token once the client listens; the files it leaves; every failure on its stream.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands_fixture.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSignInUrl = "http://127.0.0.1:8321/sign-in?session=7f3a";
const std::string kInbox = "sign-in.7f3a";

// The request auth sends: no flags, the stored token if any.
std::string getUrlRequest(const std::string& authToken) {
  return requestEnvelope("auth", "get_url", "null", authToken);
}

// The URL reply, and the token delivered on its subject once somebody listens there.
json signInScript(const std::string& token) {
  return script(
      {json{{"reply",
             okReply(R"({"response":{"url":")" + kSignInUrl + R"(","uuid":")" + kInbox + R"("}})")},
            {"publish", {{"subject", kInbox}, {"payload", token}, {"timeout_ms", 20000}}}}});
}

class AuthTest : public SharedServerTest {
 protected:
  DevPlatform startPlatform(const json& script) { return startScripted(script); }

  CliResult auth(const TempHome& home, const fs::path& credsFile) {
    return runCli({"auth", "-t", credsFile.string()}, CliEnv(home, *server_));
  }

  static std::set<std::string> entriesOf(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

std::string announced(const fs::path& credsFile) {
  return "auth called with token file " + credsFile.string() + "\n";
}

std::string greeted(const fs::path& credsFile, const std::string& name) {
  return announced(credsFile) + "Please visit " + kSignInUrl + " to authenticate\n\nhello " + name +
         ", Authentication Successful\n";
}

TEST_F(AuthTest, SignInStoresTheCredentialsAndTheDeliveredToken) {
  TempHome home;  // never signed in: no ~/.tavori yet
  DevPlatform platform = startPlatform(signInScript(kToken));
  fs::path creds = fixturePath("client.creds");

  CliResult run = auth(home, creds);

  EXPECT_EQ(run.out, greeted(creds, "Ann"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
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

TEST_F(AuthTest, AuthFileThatCannotBeReplacedIsAFailure) {
  TempHome home;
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
      EXPECT_EQ(run.out.find('\n', announced(c.credsFile).size()), std::string::npos) << what;
    } else {
      EXPECT_EQ(run.out, announced(c.credsFile) + c.out) << what;
    }
    EXPECT_EQ(run.err, c.err) << what;
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_EQ(platform.requests().size(), c.requests) << what;
    EXPECT_FALSE(fs::exists(home.authFile())) << what;
    // The credentials are stored before anything is checked with the platform.
    EXPECT_EQ(readFile(home.tokenFile()), c.credsFile == missing || c.credsFile == files.path()
                                              ? std::nullopt
                                              : readFile(c.credsFile))
        << what;
  }
}

// What stops ~/.tavori from being made is said, not what follows from its absence.
TEST_F(AuthTest, AHomeWhereTheStateDirectoryCannotBeMadeSaysWhy) {
  TempDir files;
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
