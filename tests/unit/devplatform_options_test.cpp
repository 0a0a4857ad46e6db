/*
 * Checks how the platform's command line and environment become its settings. runWith passes the
 * arguments to runCommandLine with a callback in place of the platform, and an Outcome keeps what
 * the callback received together with the exit status and the captured output; if the callback did
 * not run, there are no options. The tests then compare the settings of accepted command lines,
 * the messages of refused ones, and the help and completion output. A separate test covers how the
 * shipped catalog is found from the executable's directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "captured_streams.h"
#include "platform/options.h"
#include "temp_files.h"

using namespace tavori;
using namespace tavori::devplatform::platform;
namespace fs = std::filesystem;

namespace {

// Without a marker beside the executable, the catalog is expected in share next to bin. A marker
// that names a source tree leads to that tree's devplatform/data instead, and a line end after the
// name is dropped.
TEST(DevplatformOptionsTest, ShippedCatalogIsFoundFromTheExecutablesDirectory) {
  struct Case {
    std::string name;
    std::optional<std::string> marker;  // the content of tavori-devplatform.source, if any
    std::string expected;               // relative to the temporary prefix; "@" is the marker's
  };
  const std::vector<Case> cases = {
      {"installed: no marker", std::nullopt, "share/tavori-devplatform/catalog.json"},
      {"empty marker", "", "share/tavori-devplatform/catalog.json"},
      {"build directory", "/src/tree\n", "@/src/tree/devplatform/data/catalog.json"},
      {"marker without line end", "/src/tree", "@/src/tree/devplatform/data/catalog.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::TempDir prefix;
    fs::create_directory(prefix.path() / "bin");
    // No value means no file at all, while an empty string writes an empty file; both must lead to
    // the installed catalog.
    if (c.marker) rig::writeFile(prefix.path() / "bin" / "tavori-devplatform.source", *c.marker);
    // Without its "@", "@/src/tree/devplatform/data/catalog.json" is an absolute path outside the
    // temporary prefix; the other expected paths are joined to the prefix.
    fs::path expected =
        c.expected.starts_with('@') ? fs::path(c.expected.substr(1)) : prefix.path() / c.expected;
    EXPECT_EQ(shippedCatalogPath(prefix.path() / "bin"), expected);
  }
}

// The tests do not create this file: they check that the path is passed on, not that a catalog can
// be read from it.
const fs::path kShipped = "/opt/tavori/share/tavori-devplatform/catalog.json";

// What one command line does: the options the platform runs with (none when it does not run),
// the exit status and what was printed.
struct Outcome {
  std::optional<Options> options;
  int status;
  std::string out;
  std::string err;
};

Outcome runWith(const std::vector<std::string>& args, const Environment& env = {}) {
  rig::CapturedStreams captured;
  std::optional<Options> options;
  int status = runCommandLine(
      args, env, kShipped,
      [&](const Options& given) {
        // Copied, because the reference need not outlive the call.
        options = given;
        return 7;  // the platform's own status comes back as it is
      },
      captured.streams());
  return {options, status, captured.out(), captured.err()};
}

TEST(DevplatformOptionsTest, LocalModeStartsFromTheShippedCatalogUnlessDataNamesAnother) {
  struct Case {
    std::vector<std::string> args;
    std::string dataPath;
  };
  const std::vector<Case> cases = {
      {{"--creds", "c", "--local"}, kShipped.string()},
      {{"--creds", "c", "--state", "s.json"}, kShipped.string()},
      {{"--creds", "c", "--local", "--data", "mine.json"}, "mine.json"},
      {{"--creds", "c", "--data=mine.json"}, "mine.json"},
  };
  for (const Case& c : cases) {
    Outcome outcome = runWith(c.args);
    ASSERT_TRUE(outcome.options.has_value()) << outcome.err;
    // 7 is what the callback in runWith returns, so this shows that the callback ran and that its
    // status was not replaced.
    EXPECT_EQ(outcome.status, 7);
    // The rows without --local must be local too: --state or --data alone is enough.
    EXPECT_TRUE(outcome.options->local);
    EXPECT_EQ(outcome.options->dataPath, c.dataPath);
  }
}

TEST(DevplatformOptionsTest, SettingsFallBackOnTheEnvironmentAndTheDefaults) {
  Environment env{.natsUrl = "nats://env:4222", .signingKey = "env-key", .clientWait = "7"};
  // No environment is passed here, so the values below are the built-in defaults.
  Outcome plain = runWith({"--creds", "c"});
  ASSERT_TRUE(plain.options.has_value()) << plain.err;
  EXPECT_EQ(plain.options->natsUrl, "nats://127.0.0.1:4222");
  EXPECT_FALSE(plain.options->local);
  EXPECT_FALSE(plain.options->scriptPath.has_value());
  EXPECT_EQ(plain.options->userEmail, "developer@tavori.local");
  EXPECT_EQ(plain.options->signInPort, 7380);
  EXPECT_EQ(plain.options->clientWaitSeconds, 40);

  // None of the three settings checked below is on the command line, so the environment supplies
  // them.
  Outcome fromEnv = runWith({"--creds", "c", "--local"}, env);
  ASSERT_TRUE(fromEnv.options.has_value()) << fromEnv.err;
  EXPECT_EQ(fromEnv.options->natsUrl, "nats://env:4222");
  EXPECT_EQ(fromEnv.options->signingKey, "env-key");
  EXPECT_EQ(fromEnv.options->clientWaitSeconds, 7);
  // One value just below the range, one just above it, and one with a letter after the digits,
  // which must not be read as 40.
  for (const char* wrong : {"0", "3601", "40s"}) {
    Outcome refused = runWith({"--creds", "c", "--local"}, {.clientWait = wrong});
    EXPECT_FALSE(refused.options.has_value()) << wrong;
    EXPECT_NE(refused.err.find("TAVORI_DEVPLATFORM_CLIENT_WAIT needs a number of seconds "
                               "(1-3600), not " +
                               std::string(wrong)),
              std::string::npos)
        << refused.err;
  }

  // The command line wins over the environment, and a key file over the environment's key.
  Outcome given = runWith({"--creds", "c", "--nats-url", "tls://a:1,tls://b:2", "--local",
                           "--signing-key-file", "k", "--sign-in-port=0", "--user-name", "Ann"},
                          env);
  ASSERT_TRUE(given.options.has_value()) << given.err;
  EXPECT_EQ(given.options->natsUrl, "tls://a:1,tls://b:2");
  // The environment still offers "env-key" here; it is dropped so that the key file is the one
  // source of the key.
  EXPECT_EQ(given.options->signingKey, "");
  EXPECT_EQ(given.options->signingKeyFile, "k");
  // 0 is a port number the flag accepts and must not be taken for an absent one, which would give
  // the default 7380.
  EXPECT_EQ(given.options->signInPort, 0);
  EXPECT_EQ(given.options->userName, "Ann");

  // A bucket makes the local platform; its copies default to one.
  Outcome bucket = runWith({"--creds", "c", "--kv", "tavori_catalog-1", "--signing-key-file", "k"});
  ASSERT_TRUE(bucket.options.has_value()) << bucket.err;
  EXPECT_TRUE(bucket.options->local);
  EXPECT_EQ(bucket.options->kvBucket, "tavori_catalog-1");
  EXPECT_EQ(bucket.options->kvReplicas, 1);
  EXPECT_EQ(bucket.options->workers, 1);
  // The catalog is kept in one place, so a bucket leaves the state path unset; a command line that
  // gives both is refused.
  EXPECT_EQ(bucket.options->statePath, std::nullopt);

  Outcome scripted = runWith({"--creds", "c", "--script", "s.json", "--record", "r.jsonl"});
  ASSERT_TRUE(scripted.options.has_value()) << scripted.err;
  EXPECT_EQ(scripted.options->scriptPath, "s.json");
  EXPECT_EQ(scripted.options->recordPath, "r.jsonl");
}

// A wrong command line is shown as the client shows one: the error, the usage, the error again;
// the platform does not run.
TEST(DevplatformOptionsTest, WrongCommandLinesAreShownWithTheUsageAndNeverRun) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The --kv rows give a signing key, except the last, which is there for the missing key. Without
  // one in the others, that fault could be reported in place of the one the row is about.
  const std::vector<Case> cases = {
      {{"--creds", "c", "--bogus"}, "unknown flag: --bogus"},
      {{"--script", "s.json"}, "required flag(s) \"creds\" not set"},
      {{"--creds"}, "flag needs an argument: --creds"},
      {{"--creds="}, "flag needs an argument: --creds"},
      {{"--creds", "c", "stray"}, "unknown command \"stray\" for \"tavori-devplatform\""},
      {{"--creds", "c", "--local", "--script", "s.json"},
       "--script and --record belong to scripted mode; drop them or the local options"},
      {{"--creds", "c", "--data", "d.json", "--record", "r"},
       "--script and --record belong to scripted mode; drop them or the local options"},
      {{"--creds", "c", "--local", "--signing-key", "k", "--signing-key-file", "f"},
       "give the signing key by --signing-key or by --signing-key-file, not both"},
      {{"--creds", "c", "--auto-approve"},
       "local platform options need --local, --data, --state or --kv"},
      {{"--creds", "c", "--user-email", "a@b"},
       "local platform options need --local, --data, --state or --kv"},
      {{"--creds", "c", "--local", "--sign-in-port", "65536"},
       "flag --sign-in-port needs a port number (0-65535), not 65536"},
      {{"--creds", "c", "--local", "--sign-in-port", "7a"},
       "flag --sign-in-port needs a port number (0-65535), not 7a"},
      {{"--creds", "c", "--kv", "b", "--state", "s", "--signing-key", "k"},
       "--state and --kv keep the catalog in different places; give one of them"},
      {{"--creds", "c", "--local", "--kv-replicas", "3"}, "--kv-replicas needs --kv"},
      {{"--creds", "c", "--kv", "b", "--signing-key", "k", "--kv-replicas", "6"},
       "flag --kv-replicas needs a number of copies (1-5), not 6"},
      {{"--creds", "c", "--kv", "a.b", "--signing-key", "k"},
       "flag --kv needs a bucket name of letters, digits, - and _, not a.b"},
      {{"--creds", "c", "--local", "--workers", "4"},
       "--workers needs --kv: a state file is written by one request at a time"},
      {{"--creds", "c", "--kv", "b", "--signing-key", "k", "--workers", "0"},
       "flag --workers needs a number of workers (1-64), not 0"},
      {{"--creds", "c", "--kv", "b"},
       "--kv needs the replicas' shared key: --signing-key-file (or --signing-key), so that a "
       "sign-in is good on every replica"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Outcome outcome = runWith(c.args);
    EXPECT_FALSE(outcome.options.has_value());
    EXPECT_EQ(outcome.status, kExitUsage);
    EXPECT_EQ(outcome.out, "");
    std::string line = "Error: " + c.error + "\n";
    EXPECT_TRUE(outcome.err.starts_with(line + "Usage:\n  tavori-devplatform [flags]"))
        << outcome.err;
    // The blank line before the closing error shows that this is a second copy after the usage,
    // not the opening one matched again.
    EXPECT_TRUE(outcome.err.ends_with("\n\n" + line)) << outcome.err;
  }
}

TEST(DevplatformOptionsTest, HelpNamesEveryOptionAndTheShippedCatalogItWillUse) {
  // Help needs no --creds, prints to standard output and counts as success, while a wrong command
  // line prints to standard error.
  Outcome help = runWith({"--help"});
  EXPECT_FALSE(help.options.has_value());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The help shows the path this run was given, so a user sees which catalog is used when --data
  // is absent.
  EXPECT_NE(help.out.find("(" + kShipped.string() + ")"), std::string::npos) << help.out;
  for (const char* option :
       {"--nats-url URL", "--creds FILE", "--script FILE", "--record FILE", "--local",
        "--data FILE", "--state FILE", "--auto-approve", "--user-email EMAIL", "--user-name NAME",
        "--signing-key-file FILE", "--signing-key KEY", "--sign-in-port PORT", "--kv BUCKET",
        "--kv-replicas N", "--workers N", "-h, --help"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
  }
  // The framework's completion comes with it.
  Outcome completion = runWith({"__complete", "--sign"});
  EXPECT_EQ(completion.status, 0);
  EXPECT_NE(completion.out.find("--sign-in-port"), std::string::npos) << completion.out;
  // Completion, like help, must answer without starting the platform.
  EXPECT_FALSE(completion.options.has_value());
}

}  // namespace
