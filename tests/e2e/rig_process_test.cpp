// The test rig itself: child processes, their environment and the temporary home.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "nats_server.h"
#include "process.h"
#include "run_cli.h"
#include "temp_home.h"

namespace tavori::rig {
namespace {

using namespace std::string_literals;

// Each script checks one thing about what runProcess hands back, and the case's script is printed
// on a mismatch so that the failing row can be told.
TEST(RigProcess, CapturesEachStreamExactlyAndTheExitStatus) {
  struct Case {
    const char* script;
    std::string out;
    std::string err;
    int status;
  };
  // The first script prints a, a NUL byte and b, so its expected text needs the s suffix: a plain
  // literal would end at the NUL. The script's HOME reads as unset because the child gets the
  // given variables and does not inherit the test's own.
  const Case cases[] = {
      {R"(printf 'a\000b'; printf 'to err\n' >&2; printf '|%s|%s' "$ONLY" "${HOME-unset}"; exit 3)",
       "a\0b|x y|unset"s, "to err\n", 3},
      {"printf 'no line break'", "no line break", "", 0},
      {"kill -TERM $$", "", "", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    Result<ProcessResult> run =
        runProcess({"/bin/sh", {"-c", c.script}, {{"ONLY", "x y"}}}, std::chrono::seconds(30));
    ASSERT_TRUE(run.has_value()) << run.error().message;
    EXPECT_EQ(run->out, c.out) << c.script;
    EXPECT_EQ(run->err, c.err) << c.script;
    // A child ended by a signal reports 128 plus the signal's number, as a shell does: SIGTERM is
    // 15, so 143.
    EXPECT_EQ(run->status, c.status) << c.script;
    EXPECT_FALSE(run->timedOut) << c.script;
  }
}

TEST(RigProcess, KillsAChildThatOutrunsItsLimit) {
  // With exec the shell becomes the sleep, so the kill at the limit hits the sleeping process
  // itself and leaves no grandchild behind.
  Result<ProcessResult> run =
      runProcess({"/bin/sh", {"-c", "exec sleep 60"}, {}}, std::chrono::milliseconds(300));
  ASSERT_TRUE(run.has_value()) << run.error().message;
  EXPECT_TRUE(run->timedOut);
  EXPECT_EQ(run->status, 128 + SIGKILL);
}

TEST(RigProcess, ReportsAProgramThatCannotRun) {
  Result<ProcessResult> run = runProcess({"/nonexistent/program", {}, {}}, std::chrono::seconds(5));
  // A program that cannot be found is an error of the Result, not a run that ended with some exit
  // status.
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message, "cannot find the program /nonexistent/program");
}

TEST(RigCliEnv, GivesTheChildOnlyTheChosenVariables) {
  Result<NatsServer*> server = sharedNatsServer();
  ASSERT_TRUE(server.has_value()) << server.error().message;
  TempHome home;
  CliEnv env(home, **server);
  // These changes come after the constructor, so the NATS_URL set here is the one the child sees,
  // not the server's.
  env.set("TAVORI_DEBUG", "1").unset("PATH").set("NATS_URL", "nats://127.0.0.1:1");

  Result<ProcessResult> run =
      runProcess({"/usr/bin/env", {}, env.vars()}, std::chrono::seconds(30));
  ASSERT_TRUE(run.has_value()) << run.error().message;
  // The whole output is compared, so one variable leaking in from the test's environment fails it.
  EXPECT_EQ(run->out,
            "HOME=" + home.path().string() + "\nNATS_URL=nats://127.0.0.1:1\nTAVORI_DEBUG=1\n");
  EXPECT_TRUE((*server)->url().starts_with("nats://127.0.0.1:"));
}

TEST(RigTempHome, InstallsPrivateStateFilesAndRemovesEverything) {
  // The path is kept outside the block, since it is checked again once the TempHome has been
  // destroyed.
  std::filesystem::path root;
  {
    TempHome home;
    root = home.path();
    home.installCreds("client.creds");
    home.writeAuthFile("token text");

    EXPECT_EQ(permissionsOf(home.tavoriDir()), std::filesystem::perms(0700));
    EXPECT_EQ(permissionsOf(home.tokenFile()), std::filesystem::perms(0600));
    EXPECT_EQ(permissionsOf(home.authFile()), std::filesystem::perms(0600));
    std::optional<std::string> creds = readFile(home.tokenFile());
    ASSERT_TRUE(creds.has_value());
    EXPECT_EQ(creds, readFile(fixturePath("client.creds")));
    EXPECT_TRUE(creds->starts_with("-----BEGIN NATS USER JWT-----\n"));
    EXPECT_EQ(readFile(home.authFile()), "token text");
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace tavori::rig
