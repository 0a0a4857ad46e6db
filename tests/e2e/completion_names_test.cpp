// Tab offers the names that the platform holds: the hidden completion-request command run by
// the real binary against the local platform, signed in, and against platforms and networks
// that fail, where it must answer nothing, silently and at once.

#include <filesystem>
#include <string>
#include <vector>

#include "local_platform_rig.h"
#include "loopback_listener.h"
#include "or_throw.h"
#include "run_cli.h"
#include "shared_server_test.h"
#include "temp_files.h"

namespace tavori::rig {
namespace {

// The answer without descriptions: each candidate line cut at its tab.
std::string withoutDescriptions(const std::string& answer) {
  std::string bare;
  size_t start = 0;
  for (size_t end; (end = answer.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = answer.substr(start, end - start);
    bare += line.substr(0, line.find('\t')) + "\n";
  }
  return bare;
}

std::vector<std::string> request(const char* kind, std::vector<std::string> words) {
  words.insert(words.begin(), kind);
  return words;
}

class CompletionNamesTest : public UserHomeTest {
 protected:
  void SetUp() override {
    UserHomeTest::SetUp();
    home_.writeAuthFile(localToken("tavori"));
  }

  // The answer to "<words><Tab>", with descriptions, expected to be all the run prints.
  std::string answer(const std::vector<std::string>& words, const CliEnv& env) {
    CliResult run = runCli(request("__complete", words), env);
    EXPECT_EQ(run.status, 0) << commandLine(words);
    EXPECT_EQ(run.err, "") << commandLine(words);
    return run.out;
  }

  TempDir logs_;
};

TEST_F(CompletionNamesTest, NamesComeFromTheLocalPlatform) {
  Process platform = orThrow(startUntilReady(localPlatformCommand(server_->url(), {"--local"}),
                                             logs_.path() / "devplatform.log"));
  const std::string stores =
      "core\tregistry.tavori.local/actions/core:1.4.2\n"
      "kubernetes\tregistry.tavori.local/actions/kubernetes:2.0.1\n"
      "postgres\tregistry.tavori.local/actions/postgres:0.9.0\n"
      "pagerduty\tregistry.tavori.local/actions/pagerduty:1.1.0\n";
  struct Case {
    std::vector<std::string> words;  // the last one is the word being typed
    std::string candidates;          // with descriptions; the directive follows
  } cases[] = {
      {{"workflow", "describe", ""}, "deploy-service\nrotate-db-credentials\nopen-incident\n"},
      {{"wf", "desc", "r"}, "rotate-db-credentials\n"},
      {{"workflow", "describe", "open-incident", ""}, ""},  // it takes one
      {{"workflow", "describe", "x"}, ""},
      {{"workflow", "execute", "-v", "a=1", "-n", "d"}, "deploy-service\n"},
      {{"workflow", "delete", "--workflow-name=o"}, "--workflow-name=open-incident\n"},
      {{"workflow", "launch", "-n", ""}, "deploy-service\nrotate-db-credentials\nopen-incident\n"},
      {{"action-store", "describe", ""}, stores},
      {{"action-store", "delete", "p"},
       "postgres\tregistry.tavori.local/actions/postgres:0.9.0\n"
       "pagerduty\tregistry.tavori.local/actions/pagerduty:1.1.0\n"},
      {{"action", "execute", "-s", "k"},
       "kubernetes\tregistry.tavori.local/actions/kubernetes:2.0.1\n"},
      {{"secret", "describe", "-n", ""}, "registry-token\nkubeconfig\npostgres-admin\n"},
      {{"secret", "delete", "--secret-name", "k"}, "kubeconfig\n"},
      {{"policy", "describe", "-p", ""}, "deployers\nsecurity-rotation\n"},
      {{"policy", "del", "-p", "s"}, "security-rotation\n"},
      {{"event", "get", ""}, "alert-fired\nschedule-weekly\n"},
      {{"integration", "enable", "-n", ""},
       "slack\tenabled\ngithub\tenabled\npagerduty\tdisabled\njira\tdisabled\n"},
      {{"integration", "disable", "-n", "j"}, "jira\tdisabled\n"},
      // Where a new name is typed, nothing is offered, and no file names either.
      {{"secret", "create", "-n", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(commandLine(c.words));
    EXPECT_EQ(answer(c.words, env()), c.candidates + ":4\n");
    CliResult bare = runCli(request("__completeNoDesc", c.words), env());
    EXPECT_EQ(bare.out, withoutDescriptions(c.candidates) + ":4\n");
  }

  // Nothing is kept between two presses: a secret made in between is offered at once.
  ASSERT_EQ(runCli({"secret", "create", "-n", "kafka-password", "-v", "s3cret"}, env()).status, 0);
  EXPECT_EQ(answer({"secret", "delete", "-n", "k"}, env()), "kubeconfig\nkafka-password\n:4\n");

  // The identity in TAVORI_CONFIG_DIR asks, as the commands do; an empty directory has none.
  TempDir elsewhere;
  std::filesystem::copy(home_.tavoriDir(), elsewhere.path() / "state");
  TempHome nobody;
  CliEnv moved =
      CliEnv(nobody, *server_).set("TAVORI_CONFIG_DIR", (elsewhere.path() / "state").string());
  EXPECT_EQ(answer({"secret", "delete", "-n", "k"}, moved), "kubeconfig\nkafka-password\n:4\n");
  CliEnv empty = env().set("TAVORI_CONFIG_DIR", (elsewhere.path() / "none").string());
  EXPECT_EQ(answer({"secret", "delete", "-n", "k"}, empty), ":4\n");
}

TEST_F(CompletionNamesTest, AnyFailureAnswersNothingSilentlyAndAtOnce) {
  const std::string listReply =
      okReply(R"({"type":"list","resource_name":"secret","response":["a1","a2"]})");
  const std::vector<std::string> words = {"secret", "delete", "-n", "a"};
  // Far below the 35 s connect and 40 s reply limits of commands: the bound must hold.
  constexpr std::chrono::seconds kBound{10};

  struct Case {
    const char* what;
    nlohmann::json script;  // null: no platform
    std::string natsUrl;    // empty: the shared server
    bool signedIn = true;
  };
  LoopbackListener silent(16);  // connections accepted by the system, never answered
  const Case cases[] = {
      {"not signed in", script({reply(listReply)}), "", false},
      {"no server", nullptr, "nats://127.0.0.1:1", true},
      {"a server that never speaks", nullptr, silent.url(), true},
      {"no platform", nullptr, "", true},
      {"a platform that never answers", script({{{"no_reply", true}}}), "", true},
      {"a refusal", script({reply(R"({"success":false,"error":"not allowed"})")}), "", true},
      {"a reply of another shape",
       script({reply(okReply(R"({"type":"dict","response":{"a1":"x"}})"))}), "", true},
      {"a list of another shape",
       script({reply(okReply(R"({"type":"list","response":{"a1":"x"}})"))}), "", true},
      {"a reply that is no JSON", script({reply("a1\na2")}), "", true},
      {"a platform message",
       script({reply(okReply(R"({"type":"list","response":[],"error":"quota exceeded"})"))}), "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<DevPlatform> platform;
    if (!c.script.is_null()) platform.emplace(startScripted(c.script));
    TempHome stranger;
    CliEnv env = c.signedIn ? this->env() : CliEnv(stranger, *server_);
    if (!c.natsUrl.empty()) env.set("NATS_URL", c.natsUrl);
    env.set("TAVORI_DEBUG", "1");  // its echo must not reach the shell either
    CliResult run = runCli(request("__complete", words), env, kBound);
    EXPECT_EQ(run.out, ":4\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }

  // The same platform answering: the candidates alone, without the debug echo.
  DevPlatform platform = startScripted(script({reply(listReply)}));
  CliEnv env = this->env();
  env.set("TAVORI_DEBUG", "1");
  EXPECT_EQ(runCli(request("__complete", words), env, kBound).out, "a1\na2\n:4\n");
}

}  // namespace
}  // namespace tavori::rig
