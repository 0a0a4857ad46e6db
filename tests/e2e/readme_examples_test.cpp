// The README's examples of "In scripts and CI", "At a terminal" and "When one machine is not
// enough", read from README.md at test time and run as written against the local platform, so
// that an example that stops working, or changes, fails here. Each command line of a section's
// `sh` blocks must have exactly one expectation in this file's tables, and each expectation one
// command line.
//
// How they run:
// - Through pipes, a block is one bash script (with pipefail, so that a failing tavori-cli in a
//   pipe is seen), its lines in order, each line's output and status kept apart. A user at a
//   workstation runs it: HOME signed in to the local platform, NATS_URL set (no profile). The
//   block that carries a sign-in into CI runs as a CI job does: an empty HOME, no NATS_URL,
//   only its secrets.
// - "At a terminal", each line on a pseudo-terminal of its own, as the same user.
// - "When one machine is not enough": each line is a replica, on one JetStream server or on a
//   cluster of three as its URLs say; two are started from it, one after the other, and a client
//   signs in and works through them. Where nats-server is older than 2.10 the cluster's example
//   is refused at its start, as the README says, and that is what is checked there.
//
// What stands in for the examples' placeholders:
// - `nats://nats.example.com:4222`, `nats://a:4222`, `nats://b:4222`, `nats://c:4222`: the
//   test's servers on 127.0.0.1 (any other host fails the test before anything runs);
// - `$RUNNER_TEMP`, `$TAVORI_TOKEN_FILE`, `$TAVORI_AUTH_FILE`: set in the CI job's
//   environment, as a CI system's secret store would: a directory of its own, the client's
//   creds and a token of the local platform;
// - `platform.creds`, `signing.key`: files of the working directory (the platform's creds; the
//   key file the first replica makes);
// - a replica also gets `--sign-in-port 0`: its sign-in page's default port is one fixed port,
//   which two replicas on one machine (or two test programs at once) cannot share.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local_platform_rig.h"
#include "monitored_servers.h"
#include "pty_session.h"
#include "shared_server_test.h"
#include "shipped_catalog.h"
#include "temp_files.h"
#include "text_lines.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- The README's examples ----

struct Example {
  std::string line;  // one command line; a line ending in a backslash goes on in the next
};
using Block = std::vector<Example>;

bool isFence(std::string_view line) { return line.starts_with("```"); }

// The level of a Markdown heading ("## Title": 2), 0 for any other line.
size_t headingLevel(std::string_view line) {
  size_t level = line.find_first_not_of('#');
  return level != std::string_view::npos && level > 0 && line[level] == ' ' ? level : 0;
}

// The `sh` blocks of the README's section `title`, up to the next heading of its level or
// above: their command lines, blank lines and comment lines left out.
std::vector<Block> shellBlocks(const std::string& readme, const std::string& title) {
  std::vector<Block> blocks;
  bool inSection = false;
  bool inFence = false;
  size_t level = 0;
  std::optional<Block> block;  // within an `sh` block of the section
  for (const std::string& line : splitLines(readme)) {
    if (isFence(line)) {
      inFence = !inFence;
      if (inSection && inFence && line == "```sh") block.emplace();
      if (!inFence && block) {
        blocks.push_back(std::move(*block));
        block.reset();
      }
      continue;
    }
    if (inFence) {
      if (!block || line.empty() || line.starts_with('#')) continue;
      if (!block->empty() && block->back().line.ends_with('\\')) {
        block->back().line += "\n" + line;
      } else {
        block->push_back({line});
      }
      continue;
    }
    size_t headed = headingLevel(line);
    if (headed == 0) continue;
    if (inSection && headed <= level) break;
    if (line.substr(headed + 1) == title) {
      inSection = true;
      level = headed;
    }
  }
  EXPECT_TRUE(inSection) << "README.md has no section \"" << title << "\"";
  EXPECT_FALSE(blocks.empty()) << "the README's section \"" << title << "\" has no sh block";
  return blocks;
}

std::vector<Block> readmeBlocks(const std::string& title) {
  std::optional<std::string> readme = readFile(TAVORI_README);
  EXPECT_TRUE(readme) << TAVORI_README;
  return shellBlocks(readme.value_or(""), title);
}

// The example with the test's servers in place of the README's.
std::string mapped(std::string line, const std::vector<std::pair<std::string, std::string>>& to) {
  for (const auto& [placeholder, value] : to) {
    for (size_t at = line.find(placeholder); at != std::string::npos;
         at = line.find(placeholder, at + value.size())) {
      line.replace(at, placeholder.size(), value);
    }
  }
  // Nothing beyond this machine: a host the test does not know is a placeholder it lacks.
  static const std::regex kUrl(R"([a-z]+://([^/:,\s'"]*))");
  for (std::sregex_iterator url(line.begin(), line.end(), kUrl), end; url != end; ++url) {
    if ((*url)[1] != "127.0.0.1") {
      throw std::runtime_error("an example names a server the test does not stand in for: " + line);
    }
  }
  return line;
}

// The expectation of each example, the one whose `example` begins its command line (null
// where there is none, which fails the test).
template <typename Expectation>
std::vector<const Expectation*> matched(const Block& examples,
                                        const std::vector<Expectation>& expectations) {
  std::vector<const Expectation*> found;
  for (const Example& example : examples) {
    const Expectation* match = nullptr;
    for (size_t i = 0; i < expectations.size(); ++i) {
      if (!example.line.starts_with(expectations[i].example)) continue;
      EXPECT_EQ(match, nullptr) << "two expectations begin the example " << example.line;
      match = &expectations[i];
    }
    EXPECT_NE(match, nullptr) << "the README's example has no expectation here: " << example.line;
    found.push_back(match);
  }
  return found;
}

// Every expectation met exactly one example of the README: none is left over from an example
// that is gone.
template <typename Expectation>
void expectEachRunOnce(const std::vector<Expectation>& expectations,
                       const std::multiset<std::string>& run) {
  for (const Expectation& expectation : expectations) {
    EXPECT_EQ(run.count(expectation.example), 1U)
        << "not exactly one example of the README begins with " << expectation.example;
  }
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// ---- The fixture ----

class ReadmeExamplesTest : public UserHomeTest {
 protected:
  void SetUp() override {
    UserHomeTest::SetUp();
    home_.writeAuthFile(localToken("tavori"));
    for (const auto& [name, binary] :
         {std::pair{"tavori-cli", TAVORI_CLI_BINARY},
          std::pair{"tavori-devplatform", TAVORI_DEVPLATFORM_BINARY}}) {
      fs::create_symlink(binary, bin_.path() / name);
    }
  }

  // The local platform, from the shipped catalog, on the shared server.
  Process startLocalPlatform() {
    return orThrow(startUntilReady(localPlatformCommand(server_->url(), {"--local"}),
                                   logs_.path() / "devplatform.log"));
  }

  // The programs the examples name, then the system's.
  std::string path() const { return bin_.path().string() + ":/usr/bin:/bin"; }

  // The user of home_ at a workstation.
  Environment workstation() const {
    return {{"PATH", path()}, {"HOME", home_.path().string()}, {"NATS_URL", server_->url()}};
  }

  TempDir bin_;   // tavori-cli and tavori-devplatform, as installed
  TempDir work_;  // the examples' working directory
  TempDir logs_;
};

// ---- In scripts and CI ----

struct PipedExpectation {
  std::string example;  // how the command line begins
  std::string out;      // its whole standard output; standard error stays empty
  int status = 0;
};

const std::vector<PipedExpectation> kScripts = {
    {"export TAVORI_OUTPUT=json", ""},
    {"tavori-cli workflow list | jq", "deploy-service\nrotate-db-credentials\nopen-incident\n"},
    {"tavori-cli secret list | jq", "true\n"},
    {"tavori-cli policy list | jq", "deploy-service\n"},
    // "the run failed" is printed only if it did.
    {"tavori-cli workflow execute -n deploy-service -v service=api,environment=production", ""},
    {"install -d -m 700", ""},
    {R"(printf '%s' "$TAVORI_TOKEN_FILE")", ""},
    {R"(printf '%s' "$TAVORI_AUTH_FILE")", ""},
    {"chmod 600", ""},
    {"export TAVORI_CONFIG_DIR=", ""},
    {"tavori-cli workflow execute -n deploy-service -v service=api,environment=staging",
     "[SUCCESS] Workflow deploy-service executed successfully\n"
     "{\"url\":\"https://api.staging.tavori.local\",\"version\":\"\"}\n"},
};

struct LineRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs the block's lines in one bash, in order, in `dir`; each line's outputs and status apart.
std::vector<LineRun> runBlock(const std::vector<std::string>& lines, const Environment& env,
                              const fs::path& dir) {
  TempDir results;
  auto file = [&](size_t i, const char* what) {
    return results.path() / (std::to_string(i) + "." + what);
  };
  std::string script = "set -o pipefail\ncd " + quoted(dir) + " || exit 99\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    script += "{\n" + lines[i] + "\n} >" + quoted(file(i, "out")) + " 2>" + quoted(file(i, "err")) +
              "\necho $? >" + quoted(file(i, "status")) + "\n";
  }
  Result<ProcessResult> run = runProcess({"/bin/bash", {"-c", script}, env}, 120s);
  if (!run) throw std::runtime_error(run.error().message);
  EXPECT_FALSE(run->timedOut) << script;
  EXPECT_EQ(run->status, 0) << run->err;
  std::vector<LineRun> runs;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string status = readFile(file(i, "status")).value_or("-1");
    runs.push_back({readFile(file(i, "out")).value_or(""), readFile(file(i, "err")).value_or(""),
                    std::stoi(status)});
  }
  return runs;
}

TEST_F(ReadmeExamplesTest, InScriptsAndCi) {
  Process platform = startLocalPlatform();
  TempDir runnerTemp;
  // A CI job: none of the workstation's HOME or NATS_URL, only the secrets it was given.
  TempHome jobHome;
  const Environment ciJob = {
      {"PATH", path()},
      {"HOME", jobHome.path().string()},
      {"RUNNER_TEMP", runnerTemp.path().string()},
      {"TAVORI_TOKEN_FILE", readFile(fixturePath("client.creds")).value_or("")},
      {"TAVORI_AUTH_FILE", localToken("tavori")},
  };
  const std::vector<std::pair<std::string, std::string>> servers = {
      {"nats://nats.example.com:4222", server_->url()}};
  std::multiset<std::string> examplesRun;

  for (const Block& block : readmeBlocks("In scripts and CI")) {
    std::vector<std::string> lines;
    bool carriesSignInToCi = false;
    for (const Example& example : block) {
      lines.push_back(mapped(example.line, servers));
      carriesSignInToCi |= example.line.find("$RUNNER_TEMP") != std::string::npos;
    }
    std::vector<LineRun> runs =
        runBlock(lines, carriesSignInToCi ? ciJob : workstation(), work_.path());
    std::vector<const PipedExpectation*> expected = matched(block, kScripts);
    for (size_t i = 0; i < block.size(); ++i) {
      if (!expected[i]) continue;
      SCOPED_TRACE(block[i].line);
      EXPECT_EQ(runs[i].out, expected[i]->out);
      EXPECT_EQ(runs[i].err, "");
      EXPECT_EQ(runs[i].status, expected[i]->status);
      examplesRun.insert(expected[i]->example);
    }
  }
  expectEachRunOnce(kScripts, examplesRun);
  // The job's copy of the sign-in is owner-only, as the example means it to be.
  EXPECT_EQ(permissionsOf(runnerTemp.path() / "tavori"), fs::perms(0700));
  EXPECT_EQ(permissionsOf(runnerTemp.path() / "tavori" / "auth_file"), fs::perms(0600));
}

// ---- At a terminal ----

struct TerminalExpectation {
  std::string example;
  std::vector<std::string> shows;  // each somewhere on the screen
  std::string never;               // nowhere on the screen, when not empty
  std::string prompt;              // when it appears, `typed` is typed
  std::string typed;
  int status = 0;
};

const std::vector<TerminalExpectation> kTerminal = {
    {"tavori-cli secret create -n db-password -v -",
     {"secret db-password created"},
     "typed-not-shown",
     "Secret value: ",
     "typed-not-shown\r"},
    {"tavori-cli policy list", {"\x1b[1mname\x1b[0m", "deployers"}},
    {"NO_COLOR=1 tavori-cli policy list", {"name", "deployers"}, "\x1b["},
};

TEST_F(ReadmeExamplesTest, AtATerminal) {
  Process platform = startLocalPlatform();
  Environment atTerminal = workstation();
  atTerminal["TERM"] = "xterm";
  std::multiset<std::string> examplesRun;
  for (const Block& block : readmeBlocks("At a terminal")) {
    std::vector<const TerminalExpectation*> expectations = matched(block, kTerminal);
    for (size_t i = 0; i < block.size(); ++i) {
      const TerminalExpectation* expected = expectations[i];
      if (!expected) continue;
      SCOPED_TRACE(block[i].line);
      examplesRun.insert(expected->example);
      std::string line = mapped(block[i].line, {});
      PtySession session = orThrow(PtySession::start(
          {"/bin/bash", {"-c", "cd " + quoted(work_.path()) + " && " + line}, atTerminal}));
      if (!expected->prompt.empty()) {
        ASSERT_TRUE(session.waitFor(expected->prompt, 20s)) << session.screen();
        session.type(expected->typed);
      }
      EXPECT_EQ(session.finish(kCliTimeout), expected->status) << session.screen();
      for (const std::string& shown : expected->shows) {
        EXPECT_NE(session.screen().find(shown), std::string::npos) << session.screen();
      }
      if (!expected->never.empty()) {
        EXPECT_EQ(session.screen().find(expected->never), std::string::npos) << session.screen();
      }
    }
  }
  expectEachRunOnce(kTerminal, examplesRun);
}

// ---- When one machine is not enough ----

struct ReplicaExpectation {
  std::string example;
  bool cluster = false;  // its servers are a cluster of three, not one server
};

const std::vector<ReplicaExpectation> kReplicas = {
    {"tavori-devplatform --nats-url nats://a:4222 --creds"},
    {"tavori-devplatform --nats-url nats://a:4222,nats://b:4222,nats://c:4222", true}};

TEST_F(ReadmeExamplesTest, WhenOneMachineIsNotEnough) {
  writeFile(work_.path() / "platform.creds",
            readFile(fixturePath("devplatform.creds")).value_or(""), fs::perms(0600));
  std::multiset<std::string> examplesRun;
  for (const Block& block : readmeBlocks("When one machine is not enough")) {
    std::vector<const ReplicaExpectation*> expectations = matched(block, kReplicas);
    for (size_t i = 0; i < block.size(); ++i) {
      const ReplicaExpectation* expected = expectations[i];
      if (!expected) continue;
      SCOPED_TRACE(block[i].line);
      examplesRun.insert(expected->example);
      std::vector<NatsServer> servers;
      if (expected->cluster) {
        servers = orThrow(startJetStreamCluster());
      } else {
        servers.push_back(orThrow(NatsServer::start({.jetStream = true})));
      }
      std::vector<std::pair<std::string, std::string>> placeholders;
      for (size_t n = 0; n < servers.size(); ++n) {
        placeholders.emplace_back("nats://" + std::string(1, static_cast<char>('a' + n)) + ":4222",
                                  servers[n].url());
      }
      std::string replica =
          "cd " + quoted(work_.path()) + " && exec " + mapped(block[i].line, placeholders);
      Command command{"/bin/bash",
                      {"-c", replica + " --sign-in-port 0"},
                      {{"PATH", path()}, {"HOME", home_.path().string()}}};
      if (expected->cluster && !clusteredBucketsRefusedHere().empty()) {
        // As the README says: refused at the start, naming the server's version.
        ProcessResult refused = orThrow(runProcess(command, 30s));
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("--kv-replicas 3 needs nats-server 2.10.0 or later, and this "
                                   "server is " +
                                   installedServerVersion().text()),
                  std::string::npos)
            << refused.err;
        continue;
      }
      // One after the other: the first makes the signing key file that both then share.
      std::vector<Process> replicas;
      for (const char* log : {"replica-1.log", "replica-2.log"}) {
        replicas.push_back(orThrow(startUntilReady(command, logs_.path() / log)));
      }
      EXPECT_EQ(permissionsOf(work_.path() / "signing.key"), fs::perms(0600));

      // A new user signs in (approved at once) and works through whichever replica answers.
      TempHome user;
      CliEnv env = CliEnv(user).set("NATS_URL", clusterUrls(servers));
      CliResult auth = runCli({"auth", "--token-file", fixturePath("client.creds").string()}, env);
      EXPECT_EQ(auth.status, 0) << auth.out << auth.err;
      EXPECT_NE(auth.out.find("Authentication Successful"), std::string::npos) << auth.out;
      expectRun({"secret", "create", "-n", "shared", "-v", "x"}, env, "secret shared created\n", "",
                0);
      for (int asked = 0; asked < 4; ++asked) {
        expectRun({"secret", "list"}, env, kShippedSecrets + "4  shared\n", "", 0);
      }
    }
  }
  expectEachRunOnce(kReplicas, examplesRun);
}

}  // namespace
}  // namespace tavori::rig
