// TAVORI_CREDENTIAL_STORE=keyring through the real binary, against a real Secret Service
// (gnome-keyring-daemon on a private D-Bus session bus): the sign-in kept in the keyring and
// nowhere else, used by the commands and by Tab, left whole by a failed sign-in, one item per
// state directory and per profile, and every way the keyring can be out of reach, each ending the
// command with one line.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "secret_service_session.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;

// Far below what a command may wait for the platform: a keyring call is bounded by 3 s.
constexpr std::chrono::seconds kBound{15};

const std::string kHowToGoOn =
    "start and unlock a Secret Service in this session (such as gnome-keyring), or unset "
    "TAVORI_CREDENTIAL_STORE to keep the sign-in in files\n";
const std::string kLocked =
    "Error: the keyring is locked, and unlocking it would need a prompt: " + kHowToGoOn;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The seed line of the fixture's creds file: what must never leave the keyring.
std::string seedOf(const std::string& creds) {
  size_t at = creds.find("SU");
  return at == std::string::npos ? "" : creds.substr(at, creds.find('\n', at) - at);
}

std::set<std::string> entriesOf(const fs::path& directory) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class KeyringTest : public SharedServerTest {
 protected:
  // A keyring daemon over the test's keyrings, or those of `data`.
  SecretServiceSession startKeyring(KeyringState state, const TempDir* data = nullptr) {
    return orThrow(SecretServiceSession::start((data ? *data : keyrings_).path(), state));
  }

  // A run of `home`'s user that keeps the identity in the keyring of `bus`.
  CliEnv keyringEnv(const TempHome& home, const std::string& busAddress) const {
    return CliEnv(home, *server_)
        .set("TAVORI_CREDENTIAL_STORE", "keyring")
        .set("DBUS_SESSION_BUS_ADDRESS", busAddress)
        .set("XDG_RUNTIME_DIR", home.path().string());
  }

  CliResult signIn(const CliEnv& env, const std::string& token) {
    DevPlatform platform = startScripted(signInScript(token));
    return runCli({"auth", "-t", creds_.string()}, env, kBound);
  }

  // The request `workflow list` puts on the wire, answered with "ok".
  std::vector<RecordedRequest> listWorkflows(const CliEnv& env, CliResult& run) {
    DevPlatform platform =
        startScripted(script({reply(okReply(R"({"type":"string","response":"ok"})"))}));
    run = runCli({"workflow", "list"}, env, kBound);
    return platform.requests();
  }

  static std::string greeted(const fs::path& creds, const std::string& name) {
    return "auth called with token file " + creds.string() + "\nPlease visit " + kSignInUrl +
           " to authenticate\n\nhello " + name + ", Authentication Successful\n";
  }

  TempDir keyrings_;
  fs::path creds_ = fixturePath("client.creds");
};

TEST_F(KeyringTest, SignInIsKeptInTheKeyringAloneAndServesEveryCommand) {
  SecretServiceSession keyring = startKeyring(KeyringState::Unlocked);
  TempHome home;
  home.installCreds();  // a sign-in of earlier days, in plain files
  home.writeAuthFile("earlier token");
  CliEnv env = keyringEnv(home, keyring.busAddress());

  CliResult run = signIn(env, kToken);

  EXPECT_EQ(run.out, greeted(creds_, "Ann"));
  EXPECT_EQ(run.err,
            "the sign-in is now kept in the keyring: removed the earlier token_file and "
            "auth_file from " +
                home.tavoriDir().string() + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(entriesOf(home.tavoriDir()), std::set<std::string>{});

  // The item as a keyring manager shows it: found by the application and the state directory,
  // labelled with the directory, neither the seed nor the token anywhere in sight.
  std::string items = orThrow(keyring.describeItems());
  EXPECT_TRUE(has(items, "\"tavori-cli sign-in (" + home.tavoriDir().string() + ")\"")) << items;
  EXPECT_TRUE(has(items, "\"state-directory\"")) << items;
  EXPECT_TRUE(has(items, "\"" + home.tavoriDir().string() + "\"")) << items;
  EXPECT_TRUE(has(items, "\"application\"")) << items;
  const std::string seed = seedOf(*readFile(creds_));
  ASSERT_FALSE(seed.empty());
  EXPECT_FALSE(has(items, seed)) << items;
  EXPECT_FALSE(has(items, kToken)) << items;

  // The next command signs in with the keyring's credentials and sends its token; the debug
  // echo masks it.
  CliResult list;
  std::vector<RecordedRequest> requests = listWorkflows(CliEnv(env).set("TAVORI_DEBUG", "1"), list);
  EXPECT_EQ(requests, (std::vector<RecordedRequest>{userRequest("workflow", "list", "null")}));
  EXPECT_TRUE(has(list.out, "ok\n")) << list.out;
  EXPECT_FALSE(has(list.out + list.err, kToken)) << list.out + list.err;
  EXPECT_FALSE(has(list.out + list.err, seed)) << list.out + list.err;
  EXPECT_EQ(list.status, 0);

  // Tab asks the platform as the keyring's user too.
  DevPlatform names = startScripted(
      script({reply(okReply(R"({"type":"list","resource_name":"secret","response":["a1"]})"))}));
  EXPECT_EQ(runCli({"__complete", "secret", "delete", "-n", "a"}, env, kBound).out, "a1\n:4\n");
  EXPECT_EQ(entriesOf(home.tavoriDir()), std::set<std::string>{});
}

TEST_F(KeyringTest, FailedSignInLeavesTheStoredItemAsItWas) {
  SecretServiceSession keyring = startKeyring(KeyringState::Unlocked);
  TempHome home;
  CliEnv env = keyringEnv(home, keyring.busAddress());
  ASSERT_EQ(signIn(env, kToken).status, 0);
  const std::string itemsBefore = orThrow(keyring.describeItems());

  CliResult failed = signIn(env, "not-a-token");
  EXPECT_EQ(failed.err,
            "Error: failed to parse token: token contains an invalid number of "
            "segments\n");
  EXPECT_EQ(failed.status, 1);

  TempDir files;  // no creds file at all: refused before anything is asked
  CliResult missing = runCli({"auth", "-t", (files.path() / "none").string()}, env, kBound);
  EXPECT_TRUE(has(missing.out, "Error Storing Credentials: source file ")) << missing.out;
  EXPECT_EQ(missing.status, 1);

  EXPECT_EQ(orThrow(keyring.describeItems()), itemsBefore);
  CliResult list;
  EXPECT_EQ(listWorkflows(env, list),
            (std::vector<RecordedRequest>{userRequest("workflow", "list", "null")}));
  EXPECT_EQ(list.out, "ok\n");
  EXPECT_FALSE(fs::exists(home.tokenFile()));
  EXPECT_FALSE(fs::exists(home.authFile()));
}

TEST_F(KeyringTest, EachStateDirectoryHasAnItemOfItsOwn) {
  SecretServiceSession keyring = startKeyring(KeyringState::Unlocked);
  TempHome home;
  const std::string globexToken = tokenWithClaims(userClaims("globex"));
  CliEnv acme = keyringEnv(home, keyring.busAddress());
  CliEnv globex = CliEnv(acme).set("TAVORI_CONFIG_DIR", (home.path() / "globex").string());
  ASSERT_EQ(signIn(acme, kToken).status, 0);
  ASSERT_EQ(signIn(globex, globexToken).status, 0);

  CliResult run;
  EXPECT_EQ(listWorkflows(acme, run),
            (std::vector<RecordedRequest>{userRequest("workflow", "list", "null")}));
  EXPECT_EQ(
      listWorkflows(globex, run),
      (std::vector<RecordedRequest>{
          {"globex.temporal/starter", requestEnvelope("workflow", "list", "null", globexToken)}}));
  std::string items = orThrow(keyring.describeItems());
  EXPECT_TRUE(has(items, "tavori-cli sign-in (" + home.tavoriDir().string() + ")")) << items;
  EXPECT_TRUE(has(items, "tavori-cli sign-in (" + (home.path() / "globex").string() + ")"))
      << items;

  // A directory nobody signed in to has nothing, and says so as with files.
  CliEnv nobody = CliEnv(acme).set("TAVORI_CONFIG_DIR", (home.path() / "nobody").string());
  EXPECT_EQ(listWorkflows(nobody, run), std::vector<RecordedRequest>{});
  EXPECT_EQ(run.err, "Error: could not connect. please authenticate with:\n\ntavori-cli auth\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(KeyringTest, TwoProfilesSideBySideHaveItemsNamedAfterThem) {
  SecretServiceSession keyring = startKeyring(KeyringState::Unlocked);
  TempHome home;
  const std::string stagingToken = tokenWithClaims(userClaims("globex"));
  CliEnv prod = keyringEnv(home, keyring.busAddress()).set("TAVORI_PROFILE", "prod");
  CliEnv staging = CliEnv(prod).set("TAVORI_PROFILE", "staging");
  ASSERT_EQ(signIn(prod, kToken).status, 0);
  ASSERT_EQ(signIn(staging, stagingToken).status, 0);

  // Each profile's directory keeps the servers it signed in to, and neither secret.
  for (const char* name : {"prod", "staging"}) {
    fs::path dir = home.tavoriDir() / "profiles" / name;
    EXPECT_EQ(entriesOf(dir), std::set<std::string>{"server"}) << name;
    EXPECT_EQ(readFile(dir / "server"), server_->url() + "\n") << name;
    EXPECT_EQ(permissionsOf(dir / "server"), fs::perms(0600)) << name;
  }
  std::string items = orThrow(keyring.describeItems());
  for (const char* name : {"prod", "staging"}) {
    EXPECT_TRUE(has(items, std::string("\"tavori-cli sign-in (profile ") + name + ")\"")) << items;
    EXPECT_TRUE(has(items, "\"" + (home.tavoriDir() / "profiles" / name).string() + "\"")) << items;
  }
  EXPECT_FALSE(has(items, "tavori-cli sign-in (/")) << items;

  // Later runs, NATS_URL unset, go to the recorded server as their profile's user.
  CliResult run;
  EXPECT_EQ(listWorkflows(CliEnv(prod).unset("NATS_URL"), run),
            (std::vector<RecordedRequest>{userRequest("workflow", "list", "null")}));
  EXPECT_EQ(
      listWorkflows(CliEnv(staging).unset("NATS_URL"), run),
      (std::vector<RecordedRequest>{
          {"globex.temporal/starter", requestEnvelope("workflow", "list", "null", stagingToken)}}));
  // Outside the profiles nobody has signed in.
  EXPECT_EQ(listWorkflows(CliEnv(prod).unset("TAVORI_PROFILE"), run),
            std::vector<RecordedRequest>{});
  EXPECT_EQ(run.err, "Error: could not connect. please authenticate with:\n\ntavori-cli auth\n");
}

TEST_F(KeyringTest, AKeyringOutOfReachEndsTheCommandWithOneLine) {
  // Stored while the keyring was open, then looked for when it is locked, gone or silent.
  {
    SecretServiceSession open = startKeyring(KeyringState::Unlocked);
    TempHome home;
    ASSERT_EQ(signIn(keyringEnv(home, open.busAddress()), kToken).status, 0);
  }
  SecretServiceSession locked = startKeyring(KeyringState::Locked);
  SecretServiceSession absent = startKeyring(KeyringState::Absent);
  TempDir frozenKeyrings;  // a daemon of its own files beside the locked one
  SecretServiceSession frozen = startKeyring(KeyringState::Unlocked, &frozenKeyrings);
  frozen.freeze();

  TempHome home;
  home.installCreds();  // plain files are never a way round the keyring
  home.writeAuthFile(kToken);
  struct Case {
    const char* what;
    CliEnv env;
    std::string err;  // the start of the line; it ends with how to go on
  } cases[] = {
      {"no D-Bus session", CliEnv(keyringEnv(home, "")).unset("DBUS_SESSION_BUS_ADDRESS"),
       "Error: the keyring cannot be reached (there is no D-Bus session): "},
      {"no Secret Service on the bus", keyringEnv(home, absent.busAddress()),
       "Error: the keyring cannot be reached (no Secret Service answers on the D-Bus session): "},
      {"a locked keyring", keyringEnv(home, locked.busAddress()), kLocked},
      {"a keyring that never answers", keyringEnv(home, frozen.busAddress()),
       "Error: the keyring did not answer within 3 s: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CliResult list;
    EXPECT_EQ(listWorkflows(c.env, list), std::vector<RecordedRequest>{});
    EXPECT_TRUE(list.err.starts_with(c.err)) << list.err;
    EXPECT_TRUE(list.err.ends_with(kHowToGoOn)) << list.err;
    EXPECT_EQ(std::count(list.err.begin(), list.err.end(), '\n'), 1);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.status, 1);

    // A sign-in fails before it asks anything, and writes nothing.
    DevPlatform platform = startScripted(signInScript(kToken));
    CliResult auth = runCli({"auth", "-t", creds_.string()}, c.env, kBound);
    EXPECT_EQ(auth.err, list.err);
    EXPECT_EQ(auth.status, 1);
    EXPECT_EQ(platform.requests(), std::vector<RecordedRequest>{});
    EXPECT_EQ(entriesOf(home.tavoriDir()), (std::set<std::string>{"auth_file", "token_file"}));

    // Tab offers nothing, and says nothing.
    CliResult tab = runCli({"__complete", "secret", "delete", "-n", ""}, c.env, kBound);
    EXPECT_EQ(tab.out, ":4\n");
    EXPECT_EQ(tab.err, "");
  }
}

TEST_F(KeyringTest, OnlyFileAndKeyringAreCredentialStores) {
  TempHome home;
  home.installCreds();
  home.writeAuthFile(kToken);
  for (const char* store : {"vault", "Keyring", "files"}) {
    SCOPED_TRACE(store);
    CliEnv env = CliEnv(home, *server_).set("TAVORI_CREDENTIAL_STORE", store);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"workflow", "list"},
          std::vector<std::string>{"auth", "-t", creds_.string()}}) {
      CliResult run = runCli(args, env, kBound);
      EXPECT_EQ(run.err, "Error: TAVORI_CREDENTIAL_STORE=" + std::string(store) +
                             " is not a credential store: use file or keyring\n");
      EXPECT_EQ(run.status, 1);
    }
  }
  // "file" is the default, named.
  CliResult run;
  CliEnv files = CliEnv(home, *server_).set("TAVORI_CREDENTIAL_STORE", "file");
  EXPECT_EQ(listWorkflows(files, run),
            (std::vector<RecordedRequest>{userRequest("workflow", "list", "null")}));
}

}  // namespace
}  // namespace tavori::rig
