// TAVORI_PROFILE: a sign-in of its own in <state directory>/profiles/NAME, bound to the servers
// it signed in to. Later runs use those servers when NATS_URL is unset, refuse one that names
// others before connecting, and a sign-in to other servers takes the profile's token nowhere.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "or_throw.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;

const std::string kListed = "secrets\n-------\n1  kubeconfig\n2  kafka\n";

std::set<std::string> entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

const std::string kListReply =
    okReply(R"({"type":"list","resource_name":"secret","response":["kubeconfig","kafka"]})");

class ProfileTest : public SharedServerTest {
 protected:
  fs::path profileDir(const std::string& name) const {
    return home_.tavoriDir() / "profiles" / name;
  }

  // Profile `name` as a sign-in to `servers` leaves it.
  void signedIn(const std::string& name, const std::string& servers) const {
    fs::path dir = profileDir(name);
    fs::create_directories(dir);
    fs::copy_file(fixturePath("client.creds"), dir / "token_file");
    writeFile(dir / "auth_file", kToken);
    writeFile(dir / "server", servers + "\n");
  }

  // A run under profile `name`, NATS_URL unset.
  CliEnv under(const std::string& name) const { return CliEnv(home_).set("TAVORI_PROFILE", name); }

  static std::string refusal(const std::string& profile, const std::string& recorded,
                             const std::string& given) {
    return "Error: profile " + profile + " signed in to " + recorded + ", but NATS_URL is " +
           given + ": unset NATS_URL, or sign in again under this profile\n";
  }

  TempHome home_;
};

TEST_F(ProfileTest, AuthSignsTheProfileInAloneAndLaterRunsUseItsServer) {
  fs::path creds = fixturePath("client.creds");
  {
    DevPlatform platform = startScripted(signInScript(kToken));
    CliResult run =
        runCli({"auth", "-t", creds.string()}, under("prod").set("NATS_URL", server_->url()));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  fs::path dir = profileDir("prod");
  EXPECT_EQ(readFile(dir / "token_file"), readFile(creds));
  EXPECT_EQ(readFile(dir / "auth_file"), kToken);
  EXPECT_EQ(readFile(dir / "server"), server_->url() + "\n");
  for (const fs::path& file : {dir / "token_file", dir / "auth_file", dir / "server"}) {
    EXPECT_EQ(permissionsOf(file), fs::perms(0600)) << file;
  }
  for (const fs::path& made : {home_.tavoriDir(), home_.tavoriDir() / "profiles", dir}) {
    EXPECT_EQ(permissionsOf(made), fs::perms(0700)) << made;
  }
  // The sign-in is the profile's only: nothing beside the profiles, no pending copy left.
  EXPECT_EQ(entries(home_.tavoriDir()), std::set<std::string>{"profiles"});
  EXPECT_EQ(entries(dir), (std::set<std::string>{"auth_file", "server", "token_file"}));

  // NATS_URL unset: the recorded server, as the profile's user.
  DevPlatform platform = startScripted(script({reply(kListReply)}));
  CliResult list = runCli({"secret", "list"}, under("prod"));
  EXPECT_EQ(list.out, kListed);
  EXPECT_EQ(list.status, 0) << list.err;
  // Tab asks the same server as the same user.
  CliResult tab = runCli({"__completeNoDesc", "secret", "delete", "-n", "k"}, under("prod"));
  EXPECT_EQ(tab.out, "kubeconfig\nkafka\n:4\n");
  // Without the profile there is no sign-in, and nothing is sent.
  CliResult outside = runCli({"secret", "list"}, CliEnv(home_, *server_));
  EXPECT_EQ(outside.err,
            "Error: could not connect. please authenticate with:\n\ntavori-cli auth\n");
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{userRequest("secret", "list", "null"),
                                          userRequest("secret", "list", "null")}));
}

TEST_F(ProfileTest, NatsUrlNamingOtherServersIsRefusedBeforeConnecting) {
  const std::string recorded = server_->url();
  signedIn("prod", recorded);
  DevPlatform platform = startScripted(script({reply(kListReply)}));

  const std::string elsewhere = "nats://127.0.0.1:1";
  for (const std::string& given :
       {elsewhere, recorded + "," + elsewhere, elsewhere + "," + recorded, recorded + "/",
        std::string("nats://localhost:") + std::to_string(server_->port())}) {
    SCOPED_TRACE(given);
    expectRun({"secret", "list"}, under("prod").set("NATS_URL", given), "",
              refusal("prod", recorded, given), 1);
    // Refused before anything: no output format is looked at, no secret read.
    expectRun({"secret", "create", "-n", "db", "-v", "-"},
              under("prod").set("NATS_URL", given).set("TAVORI_OUTPUT", "yaml"), "",
              refusal("prod", recorded, given), 1);
    // Tab offers nothing, silently.
    CliResult tab = runCli({"__completeNoDesc", "secret", "delete", "-n", "k"},
                           under("prod").set("NATS_URL", given));
    EXPECT_EQ(tab.out, ":4\n");
    EXPECT_EQ(tab.err, "");
  }
  EXPECT_TRUE(platform.requests().empty());

  // A password or a token in a URL is never shown, in the given list or in the recorded one.
  signedIn("keyed", "nats://ops:pw-recorded@127.0.0.1:2");
  expectRun({"secret", "list"},
            under("keyed").set("NATS_URL", "nats://s3cr3t-token@127.0.0.1:1,tls://ops:pw@[::1]:3"),
            "",
            refusal("keyed", "nats://ops:***@127.0.0.1:2",
                    "nats://***@127.0.0.1:1,tls://ops:***@[::1]:3"),
            1);

  // The same list, spaces around it, is the same servers.
  CliResult same = runCli({"secret", "list"}, under("prod").set("NATS_URL", " " + recorded + " "));
  EXPECT_EQ(same.out, kListed);
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{userRequest("secret", "list", "null")}));
}

TEST_F(ProfileTest, SigningInAgainElsewhereTakesTheProfilesTokenNowhere) {
  NatsServer other = orThrow(NatsServer::start());
  signedIn("prod", server_->url());
  const std::string newToken = tokenWithClaims(userClaims("globex"));
  {
    DevPlatform platform = orThrow(DevPlatform::start(other.url(), signInScript(newToken)));
    CliResult run = runCli({"auth", "-t", fixturePath("client.creds").string()},
                           under("prod").set("NATS_URL", other.url()));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Asked as nobody signed in yet: no token, the default organization.
    EXPECT_EQ(platform.requests(),
              (std::vector<RecordedRequest>{
                  {"tavori.temporal/starter", requestEnvelope("auth", "get_url", "null", "")}}));
  }
  EXPECT_EQ(readFile(profileDir("prod") / "server"), other.url() + "\n");
  EXPECT_EQ(readFile(profileDir("prod") / "auth_file"), newToken);

  // Another profile is another sign-in, untouched.
  signedIn("staging", server_->url());
  DevPlatform platform = startScripted(script({reply(kListReply)}));
  expectRun({"secret", "list"}, under("staging"), kListed, "", 0);
  expectRun({"secret", "list"}, under("prod").set("NATS_URL", server_->url()), "",
            refusal("prod", other.url(), server_->url()), 1);
}

TEST_F(ProfileTest, NamesThatAreNoneAreRefusedBeforeAnything) {
  const std::string creds = fixturePath("client.creds").string();
  for (const std::string& name : {std::string("a/b"), std::string(".."), std::string("a b"),
                                  std::string("prod\n"), std::string("é"), std::string(65, 'p')}) {
    SCOPED_TRACE(name);
    // A name that is not one line of text is shown escaped.
    const std::string shown = name == "prod\n" ? "prod\\x0a" : name;
    const std::string error = "Error: TAVORI_PROFILE \"" + shown +
                              "\" is not a profile name: use 1 to 64 letters, digits, - and _\n";
    expectRun({"secret", "list"}, CliEnv(home_, *server_).set("TAVORI_PROFILE", name), "", error,
              1);
    expectRun({"auth", "-t", creds}, CliEnv(home_, *server_).set("TAVORI_PROFILE", name), "", error,
              1);
  }
  EXPECT_FALSE(fs::exists(home_.tavoriDir()));

  // The longest name and every kind of character it may hold.
  const std::string longest = "Az09-_" + std::string(58, 'x');
  signedIn(longest, server_->url());
  DevPlatform platform = startScripted(script({reply(kListReply)}));
  expectRun({"secret", "list"}, under(longest), kListed, "", 0);
}

TEST_F(ProfileTest, ComposesWithTheConfigDirectory) {
  TempDir state;
  fs::path dir = state.path() / "profiles" / "ci";
  fs::create_directories(dir);
  fs::copy_file(fixturePath("client.creds"), dir / "token_file");
  writeFile(dir / "auth_file", kToken);
  writeFile(dir / "server", server_->url() + "\n");
  DevPlatform platform = startScripted(script({reply(kListReply)}));
  expectRun({"secret", "list"}, under("ci").set("TAVORI_CONFIG_DIR", state.path().string()),
            kListed, "", 0);
  EXPECT_FALSE(fs::exists(home_.tavoriDir()));
}

}  // namespace
}  // namespace tavori::rig
