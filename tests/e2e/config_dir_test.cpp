// TAVORI_CONFIG_DIR moves the state elsewhere: auth writes there and nowhere else, every
// command reads from there, with the same modes; a relative path is taken from the current
// directory.

#include <filesystem>
#include <string>
#include <vector>

#include "commands_fixture.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ConfigDirTest : public SharedServerTest {
 protected:
  // The sign-in reply, then the token once the client listens.
  DevPlatform startSignIn(const std::string& token) { return startScripted(signInScript(token)); }

  // tavori-cli with `args`, started from `directory`.
  CliResult runIn(const fs::path& directory, const std::vector<std::string>& args,
                  const CliEnv& env) {
    std::vector<std::string> shellArgs = {"-c", "cd \"$0\" && exec \"$@\"", directory.string(),
                                          TAVORI_CLI_BINARY};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    Result<ProcessResult> run = runProcess({"/bin/sh", shellArgs, env.vars()}, kCliTimeout);
    if (!run) return {"", run.error().message, -1};
    return {run->out, run->err, run->status};
  }

  TempHome home_;
  TempDir work_;
};

TEST_F(ConfigDirTest, AuthWritesThereAndEveryCommandReadsFromThere) {
  fs::path state = work_.path() / "ci-state";  // missing: made by the first writer
  CliEnv env = CliEnv(home_, *server_).set("TAVORI_CONFIG_DIR", state.string());
  fs::path creds = fixturePath("client.creds");
  {
    DevPlatform platform = startSignIn(kToken);
    CliResult run = runCli({"auth", "-t", creds.string()}, env);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(readFile(state / "token_file"), readFile(creds));
  EXPECT_EQ(readFile(state / "auth_file"), kToken);
  EXPECT_EQ(permissionsOf(state), fs::perms(0700));
  EXPECT_EQ(permissionsOf(state / "token_file"), fs::perms(0600));
  EXPECT_EQ(permissionsOf(state / "auth_file"), fs::perms(0600));
  EXPECT_FALSE(fs::exists(home_.tavoriDir()));

  // The next command connects with those credentials and sends that token, as the user it names.
  DevPlatform platform =
      startScripted(script({reply(okReply(R"({"type":"string","response":"ok"})"))}));
  CliResult list = runCli({"secret", "list"}, env);
  EXPECT_EQ(list.out, "ok\n");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{userRequest("secret", "list", "null")}));
  EXPECT_FALSE(fs::exists(home_.tavoriDir()));
}

TEST_F(ConfigDirTest, ARelativePathIsTakenFromTheCurrentDirectory) {
  fs::create_directory(work_.path() / "project");
  CliEnv env = CliEnv(home_, *server_).set("TAVORI_CONFIG_DIR", "./tavori-state");
  fs::path creds = fixturePath("client.creds");
  {
    DevPlatform platform = startSignIn(kToken);
    CliResult run = runIn(work_.path() / "project", {"auth", "-t", creds.string()}, env);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  fs::path state = work_.path() / "project" / "tavori-state";
  EXPECT_EQ(readFile(state / "auth_file"), kToken);
  EXPECT_EQ(permissionsOf(state), fs::perms(0700));

  DevPlatform platform =
      startScripted(script({reply(okReply(R"({"type":"string","response":"ok"})"))}));
  EXPECT_EQ(runIn(work_.path() / "project", {"policy", "list"}, env).out, "ok\n");
  // From elsewhere the same value names another directory, where nobody signed in.
  CliResult elsewhere = runIn(work_.path(), {"policy", "list"}, env);
  EXPECT_EQ(elsewhere.err,
            "Error: could not connect. please authenticate with:\n\ntavori-cli auth\n");
  EXPECT_EQ(elsewhere.status, 1);
}

TEST_F(ConfigDirTest, ItsParentMustExist) {
  fs::path state = work_.path() / "missing" / "state";
  CliEnv env = CliEnv(home_, *server_).set("TAVORI_CONFIG_DIR", state.string());
  CliResult run = runCli({"secret", "list"}, env);
  EXPECT_EQ(run.err, "Error: error getting nats token file: mkdir " + state.string() +
                         ": no such file or directory\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(work_.path() / "missing"));
  EXPECT_FALSE(fs::exists(home_.tavoriDir()));
}

// Empty means unset: the state stays in ~/.tavori.
TEST_F(ConfigDirTest, EmptyMeansTheHomeDirectory) {
  home_.installCreds();
  home_.writeAuthFile(kToken);
  DevPlatform platform =
      startScripted(script({reply(okReply(R"({"type":"string","response":"ok"})"))}));
  CliResult run = runCli({"secret", "list"}, CliEnv(home_, *server_).set("TAVORI_CONFIG_DIR", ""));
  EXPECT_EQ(run.out, "ok\n");
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{userRequest("secret", "list", "null")}));
}

}  // namespace
}  // namespace tavori::rig
