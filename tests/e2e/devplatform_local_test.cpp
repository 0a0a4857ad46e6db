// tavori-devplatform as a local platform, driven through the real tavori-cli: the seeded
// catalog, workflow runs, secrets kept across restarts, the sign-in with --auto-approve, and
// the sign-in that every other request must carry.

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "local_platform_rig.h"
#include "or_throw.h"
#include "pty_session.h"
#include "run_cli.h"
#include "shared_server_test.h"
#include "shipped_catalog.h"
#include "temp_files.h"
#include "tokens.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;

class LocalPlatformTest : public UserHomeTest {
 protected:
  void SetUp() override {
    UserHomeTest::SetUp();
    home_.writeAuthFile(localToken("tavori"));
  }

  Command platformCommand(std::vector<std::string> args) {
    return localPlatformCommand(server_->url(), std::move(args));
  }

  // Starts the devplatform in local mode and waits until it listens. It is stopped when the
  // returned process goes away: one at a time answers the shared server.
  Process startPlatform(std::vector<std::string> extra) {
    return orThrow(
        startUntilReady(platformCommand(std::move(extra)), logs_.path() / "devplatform.log"));
  }

  CliResult cli(const std::vector<std::string>& args) { return runCli(args, env()); }

  // As the signed-in user of home_.
  void expectRun(const std::vector<std::string>& args, const std::string& out, int status = 0,
                 const std::string& err = "",
                 std::source_location caller = std::source_location::current()) {
    rig::expectRun(args, env(), out, err, status, caller);
  }

  TempDir logs_;
};

// Where the platform keeps its catalog: in memory (and a state file), or in a JetStream
// key-value bucket that replicas share. Every command answers alike from either.
enum class Store { File, Bucket };

class LocalPlatformStoreTest : public LocalPlatformTest,
                               public ::testing::WithParamInterface<Store> {
 protected:
  Process startOnStore() {
    if (GetParam() == Store::File) return startPlatform({"--local"});
    // A bucket of its own on the shared server, seeded from the shipped catalog.
    static int buckets = 0;
    std::string bucket = "t" + std::to_string(::getpid()) + "_" + std::to_string(++buckets);
    return startPlatform({"--local", "--kv", bucket});
  }
};

INSTANTIATE_TEST_SUITE_P(Stores, LocalPlatformStoreTest,
                         ::testing::Values(Store::File, Store::Bucket),
                         [](const ::testing::TestParamInfo<Store>& store) {
                           return store.param == Store::File ? "File" : "Bucket";
                         });

TEST_P(LocalPlatformStoreTest, ShippedCatalogIsListedPerOrganization) {
  Process platform = startOnStore();
  struct Case {
    std::string organization;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"tavori", {"workflow", "list"}, kShippedWorkflows},
      {"tavori",
       {"integration", "list"},
       "type       status\n----       ------\nslack      enabled\ngithub     enabled\n"
       "pagerduty  disabled\njira       disabled\n"},
      {"tavori",
       {"event", "get", "alert-fired"},
       "trigger name       alert-fired\n------------       -----------\n"
       "related workflows  [open-incident]\n"
       "webhook            http://127.0.0.1:7380/hooks/alert-fired\n"},
      {"tavori",
       {"workflow", "describe", "rotate-db-credentials"},
       "workflow type: event - triggered by: schedule-weekly\n"
       "steps: generate, update-db, restart-clients\n"
       "actions: core/generate-password, postgres/alter-role, kubernetes/rollout\n"
       "conditions: \ninputs: database\ntokens: postgres-admin\n"},
      {"acme", {"workflow", "list"}, "workflows\n---------\n1  nightly-backup\n"},
      // An organization the catalog does not know starts empty.
      {"globex", {"secret", "list"}, "secrets\n-------\n"},
  };
  for (const Case& c : cases) {
    home_.writeAuthFile(localToken(c.organization));
    expectRun(c.args, c.out);
  }
}

TEST_P(LocalPlatformStoreTest, ExecuteReturnsOutputsOrRefusesMissingInputs) {
  Process platform = startOnStore();
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::string hint =
      "HINT: execute the below to show the schema inputs:\n"
      "tavori-cli workflow describe deploy-service\n";
  const Case cases[] = {
      {{"workflow", "execute", "-n", "deploy-service", "--var", "service=api,environment=staging",
        "--var", "version=1.2"},
       "[SUCCESS] Workflow deploy-service executed successfully\n"
       R"({"url":"https://api.staging.tavori.local","version":"1.2"})"
       "\n",
       0},
      // An optional input left out leaves its places empty.
      {{"workflow", "execute", "-n", "deploy-service", "--var", "service=web", "--var",
        "environment=production"},
       "[SUCCESS] Workflow deploy-service executed successfully\n"
       R"({"url":"https://web.production.tavori.local","version":""})"
       "\n",
       0},
      {{"workflow", "execute", "-n", "deploy-service", "--var", "service=api"},
       "[ERROR] Workflow deploy-service failed with error: missing required inputs: "
       "environment\n" +
           hint,
       1},
      {{"workflow", "execute", "-n", "deploy-service", "--var", "service=api,environment=qa",
        "--var", "region=eu"},
       "[ERROR] Workflow deploy-service failed with error: unknown inputs: region\n" + hint,
       1},
      {{"workflow", "execute", "-n", "no-such-flow"}, "workflow \"no-such-flow\" not found\n", 1},
  };
  for (const Case& c : cases) expectRun(c.args, c.out, c.status);
}

// What scripts read: with TAVORI_OUTPUT=json, jq finds the answers in what the client prints.
TEST_P(LocalPlatformStoreTest, ScriptsReadTheAnswersWithJq) {
  Process platform = startOnStore();
  CliEnv json = env().set("TAVORI_OUTPUT", "json");
  const std::vector<std::string> pipelines = {
      R"(tavori-cli workflow list | jq -e 'index("deploy-service")')",
      R"(tavori-cli policy list | jq -e '.[] | select(.name == "deployers")')",
      "tavori-cli workflow execute -n deploy-service -v service=api,environment=qa | "
      R"(jq -e '.success and .variables.url == "https://api.qa.tavori.local"')",
      // A failed run is a document too, and the status says it failed.
      "tavori-cli workflow execute -n deploy-service -v service=api; test $? = 1",
  };
  for (const std::string& pipeline : pipelines) {
    Result<ProcessResult> run = runProcess(
        {"/bin/sh",
         {"-c", "PATH=$0:$PATH; " + pipeline, fs::path(TAVORI_CLI_BINARY).parent_path().string()},
         json.vars()},
        kCliTimeout);
    ASSERT_TRUE(run.has_value()) << run.error().message;
    EXPECT_EQ(run->status, 0) << pipeline << "\n" << run->out << run->err;
  }
}

// Counts are whole numbers on the wire, as a script reads them: 5, never 5.0.
TEST_P(LocalPlatformStoreTest, ActionCountsTravelAsWholeNumbers) {
  Process platform = startOnStore();
  rig::expectRun(
      {"action-store", "list"}, env().set("TAVORI_OUTPUT", "json"),
      R"([{"name":"core","image_url":"registry.tavori.local/actions/core:1.4.2","actions":5},)"
      R"({"name":"kubernetes","image_url":"registry.tavori.local/actions/kubernetes:2.0.1",)"
      R"("actions":3},)"
      R"({"name":"postgres","image_url":"registry.tavori.local/actions/postgres:0.9.0",)"
      R"("actions":2},)"
      R"({"name":"pagerduty","image_url":"registry.tavori.local/actions/pagerduty:1.1.0",)"
      R"("actions":1}])"
      "\n",
      "", 0);
}

TEST_P(LocalPlatformStoreTest, UploadedWorkflowIsValidatedStoredAndDescribed) {
  Process platform = startOnStore();
  TempDir files;
  fs::path good = files.write("release.json", R"({
    "type": "event", "trigger": "tag-pushed",
    "steps": [{"name": "build", "action": "core/docker-build"},
              {"name": "ship", "action": "kubernetes/rollout"}],
    "inputs": [{"name": "tag"}], "outputs": {"released": "{{tag}}"}})");
  fs::path unknownAction = files.write("bad.json", R"({
    "steps": [{"name": "build", "action": "core/compile"}]})");
  fs::path notJson = files.write("notes.json", "{\"name\": \"x\",\n");

  expectRun({"workflow", "validate", good.string()}, "release is a valid workflow\n");
  expectRun({"workflow", "validate", unknownAction.string()},
            "bad is not a valid workflow\nreason: step \"build\" uses the action "
            "\"core/compile\", which no action store of the organization provides\n",
            1);
  expectRun({"workflow", "validate", notJson.string()},
            "notes is not a valid workflow\nreason: the workflow file is not a JSON document\n", 1);
  // Nothing invalid is stored.
  expectRun({"workflow", "upload", unknownAction.string()}, "", 1,
            "Error: tavori Error: the workflow is not valid: step \"build\" uses the action "
            "\"core/compile\", which no action store of the organization provides\n");

  expectRun({"workflow", "upload", good.string()}, "workflow release uploaded\n");
  expectRun({"workflow", "describe", "release"},
            "workflow type: event - triggered by: tag-pushed\nsteps: build, ship\n"
            "actions: core/docker-build, kubernetes/rollout\nconditions: \ninputs: tag\n"
            "tokens: \n");
  expectRun({"workflow", "execute", "-n", "release", "--var", "tag=v2"},
            "[SUCCESS] Workflow release executed successfully\n{\"released\":\"v2\"}\n");
  expectRun({"workflow", "delete", "-n", "release"}, "✅ Workflow release was successfully deleted");
  expectRun({"workflow", "describe", "release"},
            "error describing schema: workflow \"release\" not found\n", 1);
}

// A YAML file is read as its JSON twin would be: the shipped sample, and repo sync's files.
TEST_P(LocalPlatformStoreTest, YamlWorkflowFilesAreValidatedUploadedRunAndSynced) {
  Process platform = startOnStore();
  // The demo's sample, beside the fixtures in the source tree.
  fs::path sample =
      fs::path(TAVORI_FIXTURES_DIR).parent_path().parent_path() / "local" / "hello-world.yaml";
  expectRun({"workflow", "validate", sample.string()}, "hello-world is a valid workflow\n");
  expectRun({"workflow", "upload", sample.string()}, "workflow hello-world uploaded\n");
  expectRun({"workflow", "execute", "-n", "hello-world", "--var", "who=world"},
            "[SUCCESS] Workflow hello-world executed successfully\n"
            R"({"message":"hello, world"})"
            "\n");

  TempDir files;
  fs::path broken =
      files.write("broken.yaml", "steps:\n  - name: build\n   action: core/docker-build\n");
  fs::path noSteps = files.write("notes.yaml", "name: x\n");
  expectRun({"workflow", "validate", broken.string()},
            "broken is not a valid workflow\nreason: the workflow file is not a valid YAML "
            "document: line 3, column 4: end of sequence not found\n",
            1);
  expectRun({"workflow", "validate", noSteps.string()},
            "notes is not a valid workflow\nreason: workflow: \"steps\" must list at least one "
            "step\n",
            1);

  // repo sync takes .json, .yaml and .yml files alike, each named by its "name" or its file.
  TempDir repo;
  repo.write("build.yml", "steps:\n  - {name: build, action: core/docker-build}\n");
  repo.write("greet.yaml",
             "name: greeting\nsteps:\n  - {name: greet, action: core/slack-notify}\n");
  repo.write("ship.json", R"({"steps": [{"name": "ship", "action": "kubernetes/rollout"}]})");
  repo.write("notes.yaml", "name: x\n");
  repo.write("readme.txt", "steps:\n  - {name: s, action: core/docker-build}\n");
  expectRun({"repo", "sync", repo.path().string()},
            R"({"repo_url":")" + repo.path().string() +
                R"(","synced":["build","greeting","ship"],"skipped":[{"file":"notes.yaml",)"
                R"("reason":"workflow: \"steps\" must list at least one step"}]})"
                "\n");
  expectRun({"workflow", "describe", "build"},
            "workflow type: manual\nsteps: build\nactions: core/docker-build\nconditions: \n"
            "inputs: \ntokens: \n");
  expectRun({"workflow", "list"},
            kShippedWorkflows + "4  hello-world\n5  build\n6  greeting\n7  ship\n");
}

TEST_F(LocalPlatformTest, SecretsKeepTheirValuesHiddenAndSurviveARestart) {
  TempDir stateDir;
  fs::path state = stateDir.path() / "state.json";
  {
    Process platform = startPlatform({"--local", "--state", state.string()});
    expectRun({"secret", "create", "-n", "slack-webhook", "-v", "hunter2-value"},
              "secret slack-webhook created\n");
    expectRun({"secret", "create", "-n", "slack-webhook", "-v", "again"}, "", 1,
              "Error: tavori Error: secret \"slack-webhook\" already exists\n");
    expectRun({"secret", "describe", "-n", "slack-webhook"},
              R"({"name":"slack-webhook","created_by":"ann@example.com"})"
              "\n");
    EXPECT_EQ(platform.stop(), 0);
  }
  // The state file is owner-only, and keeps no secret value at all.
  EXPECT_EQ(permissionsOf(state), fs::perms(0600));
  std::optional<std::string> stateText = readFile(state);
  ASSERT_TRUE(stateText.has_value());
  EXPECT_NE(stateText->find("slack-webhook"), std::string::npos) << *stateText;
  EXPECT_EQ(stateText->find("hunter2"), std::string::npos) << *stateText;

  Process platform = startPlatform({"--local", "--state", state.string()});
  expectRun({"secret", "list"}, kShippedSecrets + "4  slack-webhook\n");
  expectRun({"secret", "delete", "-n", "kubeconfig"}, "secret kubeconfig deleted\n");
  expectRun({"secret", "describe", "-n", "kubeconfig"}, "", 1,
            "Error: tavori Error: secret \"kubeconfig\" not found\n");
  CliResult described = cli({"secret", "describe", "-n", "slack-webhook"});
  EXPECT_EQ(described.out.find("hunter2"), std::string::npos) << described.out;
  EXPECT_EQ(platform.stop(), 0);
}

TEST_F(LocalPlatformTest, AutoApprovedSignInDeliversASignedTokenForTheOrganization) {
  TempHome fresh;  // never signed in: the request goes to the default organization
  Process platform = startPlatform({"--local", "--auto-approve", "--signing-key", kLocalSigningKey,
                                    "--user-email", "dana@tavori.local", "--user-name", "Dana"});
  fs::path creds = fixturePath("client.creds");
  CliResult result = runCli({"auth", "-t", creds.string()}, CliEnv(fresh, *server_));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      result.out, match,
      std::regex("auth called with token file " + creds.string() +
                 "\nPlease visit http://127\\.0\\.0\\.1:([0-9]+)(/signin/[0-9a-f]{32}) to "
                 "authenticate\n\nhello Dana, Authentication Successful\n")))
      << result.out;
  // Whoever opens the address learns that there was nothing to approve.
  httplib::Client http("127.0.0.1", std::stoi(match[1]));
  http.set_connection_timeout(10);
  http.set_read_timeout(10);
  httplib::Result page = http.Get(match[2].str());
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<h1>Sign-in approved</h1>"), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("<strong>Dana</strong> &lt;dana@tavori.local&gt; was signed in to "
                            "<strong>tavori</strong> at once"),
            std::string::npos)
      << page->body;
  EXPECT_EQ(page->body.find("<form"), std::string::npos) << page->body;
  httplib::Result approve = http.Post(match[2].str() + "/approve");
  ASSERT_TRUE(approve) << httplib::to_string(approve.error());
  EXPECT_EQ(approve->status, 404);

  std::string token = readFile(fresh.authFile()).value_or("");
  std::optional<nlohmann::json> claims = claimsSignedWith(token, kLocalSigningKey);
  ASSERT_TRUE(claims.has_value()) << token;
  EXPECT_EQ((*claims)["object"], (nlohmann::json{{"organization_name", "tavori"},
                                                 {"email", "dana@tavori.local"},
                                                 {"name", "Dana"}}));

  // The stored token now carries the signed-in user's address.
  CliResult run = runCli({"workflow", "execute", "-n", "open-incident", "--var", "title=db"},
                         CliEnv(fresh, *server_));
  EXPECT_EQ(run.out,
            "[SUCCESS] Workflow open-incident executed successfully\n"
            "{\"channel\":\"#inc-db\"}\n");
  EXPECT_EQ(platform.stop(), 0);
}

// At a terminal, a sign-in approved at once opens no browser tab: the token has come before the
// client would open the page, which could only say that the sign-in was approved.
TEST_F(LocalPlatformTest, AnAutoApprovedSignInAtATerminalOpensNoBrowser) {
  TempHome fresh;
  Process platform = startPlatform({"--local", "--auto-approve"});
  TempDir files;
  fs::path browser =
      files.write("browser", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n", fs::perms(0755));
  CliEnv env = CliEnv(fresh, *server_).set("BROWSER", browser.string());
  PtySession session = orThrow(PtySession::start(
      {TAVORI_CLI_BINARY, {"auth", "-t", fixturePath("client.creds").string()}, env.vars()}));
  EXPECT_EQ(session.finish(kCliTimeout), 0) << session.screen();
  EXPECT_NE(session.screen().find("Authentication Successful"), std::string::npos)
      << session.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a browser started would write
  EXPECT_FALSE(fs::exists(browser.string() + ".opened"));
}

// Every request but the sign-in itself must carry a token this platform signed, unexpired, for
// the organization of the subject it arrives on; a refused request changes nothing.
TEST_F(LocalPlatformTest, RequestsWithoutAValidSignInAreRefusedAndChangeNothing) {
  TempDir stateDir;
  fs::path state = stateDir.path() / "state.json";
  Process platform = startPlatform({"--local", "--state", state.string()});
  const std::string claims = userClaims("tavori");
  const std::string notOurs =
      "the sign-in was not issued by this local platform (or its signing key has changed "
      "since): run tavori-cli auth to sign in again";
  struct Case {
    std::string name;
    std::optional<std::string> token;  // the stored token; none: never signed in
    std::string error;
  };
  const Case cases[] = {
      {"never signed in", std::nullopt,
       "not signed in to this local platform: run tavori-cli auth to sign in"},
      {"unsigned", tokenWithClaims(claims), notOurs},
      {"algorithm none",
       unsignedToken(R"({"alg":"none"})", R"({"exp":4102444800,"object":)" + claims + "}", ""),
       notOurs},
      {"signed with another key", localToken("tavori", "another-key"), notOurs},
      {"expired", localToken("tavori", kLocalSigningKey, -60),
       "the sign-in has expired: run tavori-cli auth to sign in again"},
      // The client sends a token that names no organization to the default one.
      {"another organization", localToken(""),
       R"(the sign-in is for the organization "", not "tavori": run tavori-cli auth to sign in again)"},
  };
  for (const Case& c : cases) {
    TempHome home;
    home.installCreds();
    if (c.token) home.writeAuthFile(*c.token);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"secret", "create", "-n", "intruder", "-v", "x"},
          std::vector<std::string>{"secret", "describe", "-n", "registry-token"}}) {
      SCOPED_TRACE(c.name);
      rig::expectRun(args, CliEnv(home, *server_), "", "Error: tavori Error: " + c.error + "\n", 1);
    }
  }
  // Nothing was stored, and a signed-in user sees the catalog as shipped.
  EXPECT_FALSE(fs::exists(state));
  expectRun({"secret", "list"}, kShippedSecrets);
  EXPECT_EQ(platform.stop(), 0);
}

TEST_F(LocalPlatformTest, AKeyFileIsCreatedOwnerOnlyAndKeepsSignInsAcrossARestart) {
  TempDir keyDir;
  fs::path keyFile = keyDir.path() / "signing.key";
  const std::vector<std::string> withKeyFile = {"--local", "--signing-key-file", keyFile.string()};
  TempHome fresh;  // signs in without any token: "auth" needs none
  {
    std::vector<std::string> args = withKeyFile;
    args.push_back("--auto-approve");
    Process platform = startPlatform(args);
    CliResult signedIn =
        runCli({"auth", "-t", fixturePath("client.creds").string()}, CliEnv(fresh, *server_));
    EXPECT_EQ(signedIn.status, 0) << signedIn.out << signedIn.err;
    EXPECT_EQ(platform.stop(), 0);
  }
  EXPECT_EQ(permissionsOf(keyFile), fs::perms(0600));
  std::string key = readFile(keyFile).value_or("");
  ASSERT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}\n"))) << key;
  // The key is the file's text without its line end.
  std::string token = readFile(fresh.authFile()).value_or("");
  EXPECT_TRUE(claimsSignedWith(token, key.substr(0, 64)).has_value()) << token;

  {
    // The restarted platform reads the same key: the sign-in from before still holds.
    Process platform = startPlatform(withKeyFile);
    CliResult listed = runCli({"secret", "list"}, CliEnv(fresh, *server_));
    EXPECT_EQ(listed.out, kShippedSecrets);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(readFile(keyFile), key);
    EXPECT_EQ(platform.stop(), 0);
  }

  // A key that other users could read is no key: the start is refused.
  fs::permissions(keyFile, fs::perms(0640));
  Result<Process> refused = Process::start(platformCommand(withKeyFile));
  ASSERT_TRUE(refused.has_value()) << refused.error().message;
  ProcessResult result = refused->collect(kStartLimit);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "tavori-devplatform: the signing key file " + keyFile.string() +
                            ": other users may read or change it; make it owner-only (chmod 600 " +
                            keyFile.string() + ")\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(LocalPlatformTest, ATokenWaitingForItsClientHoldsUpNoOtherRequest) {
  Process platform = startPlatform({"--local", "--auto-approve"});
  auto askForSignIn = [&] {
    CliResult asked = runChannelDriver({"send", "auth", "get_url", "none"}, env());
    EXPECT_EQ(asked.status, 0) << asked.err;
    std::smatch match;
    std::regex uuid(R"re("uuid":"(signin\.[0-9a-f]{32})")re");
    return std::regex_search(asked.out, match, uuid) ? match[1].str() : "";
  };

  // Nobody listens for this token yet: it waits, 20 s at most, for its client.
  std::string subject = askForSignIn();
  ASSERT_NE(subject, "");
  // Meanwhile the platform answers others, and the token still waits.
  expectRun({"workflow", "list"}, kShippedWorkflows);
  CliResult delivered = runChannelDriver({"wait", subject, "15000"}, env());
  EXPECT_EQ(delivered.status, 0) << delivered.err;
  EXPECT_TRUE(claimsSignedWith(delivered.out, kLocalSigningKey).has_value()) << delivered.out;

  // Stopping with a token still waiting is clean: the hand-over gives up and ends first.
  ASSERT_NE(askForSignIn(), "");
  EXPECT_EQ(platform.stop(), 0);
}

// The platform copies a request's values and writes them back; values as deep as values may be
// are handled where that fits, whatever stack limit the platform was started under.
TEST_F(LocalPlatformTest, TheDeepestAllowedRequestIsAnsweredUnderASmallStackLimit) {
  Command platform = platformCommand({"--local"});
  std::vector<std::string> shellArgs = {"-c", "ulimit -s 1024 && exec \"$0\" \"$@\"",
                                        platform.program};
  shellArgs.insert(shellArgs.end(), platform.args.begin(), platform.args.end());
  Result<Process> started =
      startUntilReady({"/bin/sh", shellArgs, platform.env}, logs_.path() / "devplatform.log");
  ASSERT_TRUE(started.has_value()) << started.error().message;
  // With the request's own three levels (and the reply's): the limit.
  const std::string deepest = std::string(9997, '[') + std::string(9997, ']');
  expectRun({"action", "execute", "-s", "core", "-a", "slack-notify", "-j", deepest},
            R"({"store":"core","action":"slack-notify","status":"accepted","input":)" + deepest +
                R"(,"requested_by":"ann@example.com"})"
                "\n");
  EXPECT_EQ(started->wait(std::chrono::milliseconds(0)), std::nullopt) << "the platform ended";
}

}  // namespace
}  // namespace tavori::rig
