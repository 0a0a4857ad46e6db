// What the user gives goes out as given, or is refused: a flag value, an argument or a secret
// from standard input that is not UTF-8 text is refused before anything is sent, where the JSON
// of the request would have carried U+FFFD in its place. A workflow file travels in Base64 and
// reaches the platform unchanged, whatever its bytes.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base64.h"
#include "commands_fixture.h"

namespace tavori::rig {
namespace {

struct Input {
  const char* what;
  std::string bytes;
  bool valid;
};

const std::vector<Input> kInputs = {
    {"a Latin-1 byte", "caf\xe9", false},
    {"a truncated sequence", "caf\xc3", false},
    {"a sequence cut by a space", "\xe2\x82 x", false},
    {"an overlong form of /", "a\xc0\xaf", false},
    {"an overlong three-byte form", "\xe0\x80\xaf", false},
    {"a lone surrogate encoded in UTF-8", "\xed\xa0\x80", false},
    {"a code point above U+10FFFF", "\xf4\x90\x80\x80", false},
    {"a stray continuation byte", "\x80", false},
    {"a byte that never starts a sequence", "bad\xffname", false},
    {"an emoji and accents", "caf\xc3\xa9 \xf0\x9f\x9a\x80 \xe2\x82\xac \xf4\x8f\xbf\xbf", true},
};

const std::string kOk = okReply(R"({"type":"string","response":"ok"})");

// An input path: the command line that gives `value`, whether standard input holds it, the
// error that names it, and, when it is valid, the request's flags that carry it, the reply and
// what the command prints of it.
struct Path {
  std::vector<std::string> (*args)(const std::string& value);
  bool onStandardInput;
  std::string refusal;
  std::string (*flags)(const std::string& value);
  std::string reply = kOk;
  std::string out = "ok\n";
};

const std::vector<Path> kPaths = {
    {[](const std::string& v) -> std::vector<std::string> {
       return {"secret", "create", "-n", v, "-v", "x"};
     },
     false, "Error: flag --secret-name is not valid UTF-8 text\n",
     [](const std::string& v) { return R"({"secret-name":")" + v + R"(","secret-value":"x"})"; }},
    // A list flag's value.
    {[](const std::string& v) -> std::vector<std::string> {
       return {"workflow", "execute", "-n", "d", "-v", "k=" + v};
     },
     false, "Error: flag --var is not valid UTF-8 text\n",
     [](const std::string& v) {
       return R"({"email":"ann@example.com","vars":{"k":")" + v + R"("},"workflow-name":"d"})";
     },
     okReply(R"({"response":{"success":true,"execution_result":{"workflow_name":"d"}}})"),
     "[SUCCESS] Workflow d executed successfully\n\n"},
    // The JSON input, given as a flag.
    {[](const std::string& v) -> std::vector<std::string> {
       return {"action", "execute", "-s", "s", "-a", "a", "-j", "[\"" + v + "\"]"};
     },
     false, "Error: flag --input-json is not valid UTF-8 text\n",
     [](const std::string& v) {
       return R"({"action-name":"a","email":"ann@example.com","input":[")" + v +
              R"("],"store-name":"s"})";
     },
     okReply(R"({"response":{"status":"accepted"}})"), "{\"status\":\"accepted\"}\n"},
    {[](const std::string& v) -> std::vector<std::string> {
       return {"event", "get", v};
     },
     false, "Error: the argument is not valid UTF-8 text\n",
     [](const std::string& v) { return R"({"event-name":")" + v + R"("})"; },
     okReply(R"({"response":{"trigger_name":"t","workflows":["w"],"webhook":"h"}})"),
     "trigger name       t\n------------       -\nrelated workflows  [w]\nwebhook            h\n"},
    {[](const std::string&) -> std::vector<std::string> {
       return {"secret", "create", "-n", "db", "-v", "-"};
     },
     true, "Error: the secret value from standard input is not valid UTF-8 text\n",
     [](const std::string& v) { return R"({"secret-name":"db","secret-value":")" + v + R"("})"; }},
};

class InputUtf8Test : public CommandsTest {
 protected:
  // Runs the command line with `input` on standard input.
  CliResult runWithInput(const std::vector<std::string>& args, const std::string& input) {
    std::filesystem::path file = files_.write("stdin", input);
    std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" <'" + file.string() + "'",
                                          TAVORI_CLI_BINARY};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    Result<ProcessResult> run = runProcess({"/bin/sh", shellArgs, env().vars()}, kCliTimeout);
    if (!run) {
      ADD_FAILURE() << run.error().message;
      return {};
    }
    return {run->out, run->err, run->status};
  }

  TempDir files_;
};

TEST_F(InputUtf8Test, EachInputPathSendsUtf8AsGivenAndRefusesAnythingElse) {
  for (const Path& path : kPaths) {
    DevPlatform platform = startPlatform(path.reply);
    size_t sent = 0;
    for (const Input& input : kInputs) {
      std::vector<std::string> args = path.args(input.bytes);
      CliResult run = path.onStandardInput ? runWithInput(args, input.bytes) : runCli(args, env());
      std::string what = commandLine(args) + " with " + input.what;
      if (!input.valid) {
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(run.err, path.refusal) << what;
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(platform.requests().size(), sent) << what << ": something was sent";
        continue;
      }
      EXPECT_EQ(run.out, path.out) << what;
      EXPECT_EQ(run.err, "") << what;
      EXPECT_EQ(run.status, 0) << what;
      std::vector<RecordedRequest> requests = platform.requests();
      ASSERT_EQ(requests.size(), ++sent) << what;
      EXPECT_EQ(requests.back(), userRequest(args[0], args[1], path.flags(input.bytes))) << what;
    }
  }
}

// The words a command ignores go nowhere, and are not refused.
TEST_F(InputUtf8Test, IgnoredWordsAreNotInput) {
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"ok"})"));
  expectRun({"secret", "list", "caf\xe9"}, env(), "ok\n", "", 0);
  ASSERT_EQ(platform.requests().size(), 1u);
  EXPECT_EQ(platform.requests()[0], userRequest("secret", "list", "null"));
}

TEST_F(InputUtf8Test, AWorkflowFileReachesThePlatformUnchangedWhateverItsBytes) {
  for (const Input& input : kInputs) {
    std::filesystem::path file = files_.write("flow.yaml", "name: " + input.bytes + "\n");
    DevPlatform platform = startPlatform(okReply(R"({"response":"stored"})"));
    expectRun({"workflow", "upload", file.string()}, env(), "stored\n", "", 0);
    std::vector<RecordedRequest> requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u) << input.what;
    nlohmann::json flags = nlohmann::json::parse(requests[0].payload)["input"]["flags"];
    std::optional<std::string> bytes = base64Decode(flags["workflow-file"].get<std::string>());
    ASSERT_TRUE(bytes.has_value()) << input.what;
    EXPECT_EQ(*bytes, "name: " + input.bytes + "\n") << input.what;
  }
}

}  // namespace
}  // namespace tavori::rig
