// TAVORI_OUTPUT=json: every command that prints what the platform answered prints the answer
// itself as one JSON document on one line; failures keep their words and statuses, on standard
// error; numbers and members travel as received.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands_fixture.h"

namespace tavori::rig {
namespace {

const std::map<std::string, std::string> kJson = {{"TAVORI_OUTPUT", "json"}};

// An execute reply whose AdminCommandResponse carries `executionResult` (JSON text).
std::string executed(const std::string& executionResult) {
  return okReply(R"({"response":{"success":true,"command":"execute","execution_result":)" +
                 executionResult + "}}");
}

class JsonOutputTest : public CommandsTest {
 protected:
  // Each case in JSON output; what it prints on standard output is also one JSON document.
  void expectDocuments(std::vector<OutputCase> cases) {
    for (OutputCase& c : cases) c.vars.insert(kJson.begin(), kJson.end());
    expectOutputs(cases);
    for (const OutputCase& c : cases) {
      if (c.out.empty()) continue;
      EXPECT_TRUE(c.out.ends_with("\n") && c.out.find('\n') == c.out.size() - 1) << c.out;
      EXPECT_TRUE(nlohmann::json::accept(c.out)) << c.out;
    }
  }
};

TEST_F(JsonOutputTest, TypedRepliesPrintTheirPayload) {
  const std::string columns = R"({"type":"columns","fields":["name","created_by"],"response":[)"
                              R"({"created_by":"ann","name":"db","other":1},{"name":"x"},null]})";
  expectDocuments({
      {{"secret", "list"},
       okReply(columns),
       R"([{"name":"db","created_by":"ann"},{"name":"x","created_by":null},)"
       R"({"name":null,"created_by":null}])"
       "\n",
       "",
       0},
      {{"policy", "list"},
       okReply(R"({"type":"columns","fields":["a"],"response":null})"),
       "[]\n",
       "",
       0},
      // Numbers as received: 30 digits stay 30 digits, 1.50 stays 1.50.
      {{"workflow", "list"},
       okReply(R"({"type":"list","resource_name":"workflow",)"
               R"("response":[ "deploy", 123456789012345678901234567890, 1.50 ]})"),
       "[\"deploy\",123456789012345678901234567890,1.50]\n",
       "",
       0},
      {{"secret", "create", "-n", "db", "-v", "v"},
       okReply(R"({"type":"dict","response":{ "name": "db", "a": {"z":1,"b":[]} }})"),
       "{\"name\":\"db\",\"a\":{\"z\":1,\"b\":[]}}\n",
       "",
       0},
      {{"integration", "enable", "-n", "slack", "-c", "{}"},
       okReply(R"({"type":"string","response":"enabled"})"),
       "\"enabled\"\n",
       "",
       0},
      {{"action-store", "describe", "s"},
       okReply(R"({"type":"actionsstore","resource_name":"s",)"
               R"("response":{"image_url":"u","metadata":{"registered_actions":["a"]}}})"),
       R"({"image_url":"u","metadata":{"registered_actions":["a"]}})"
       "\n",
       "",
       0},
      // The reply's own error text goes to standard error, the answer stays on standard output.
      {{"secret", "delete", "-n", "db"},
       okReply(R"({"type":"string","response":"deleted","error":"was shared"})"),
       "\"deleted\"\n",
       "was shared\n",
       0},
      // Invalid UTF-8 reads as U+FFFD, as everywhere.
      {{"policy", "list"},
       okReply("{\"type\":\"list\",\"response\":[\"a\xff\"]}"),
       "[\"a\xEF\xBF\xBD\"]\n",
       "",
       0},
  });
}

TEST_F(JsonOutputTest, RawAndOwnPrintersPrintTheAnswer) {
  expectDocuments({
      {{"secret", "describe", "-n", "db"},
       okReply(R"({"response":{ "name": "db", "n": 1e3, "created_by": "ann" }})"),
       "{\"name\":\"db\",\"n\":1e3,\"created_by\":\"ann\"}\n",
       "",
       0},
      {{"action", "execute", "-s", "s", "-a", "a", "-j", "{}"},
       okReply(R"({"response":{"status":"accepted"}})"),
       "{\"status\":\"accepted\"}\n",
       "",
       0},
      {{"event", "get", "push"},
       okReply(R"({"response":{"trigger_name":"push","workflows":["d"]}})"),
       "{\"trigger_name\":\"push\",\"workflows\":[\"d\"]}\n",
       "",
       0},
      {{"workflow", "describe", "d"},
       okReply(R"({"response":{"success":true,"validation":{"is_valid":true,"steps":["s"]}}})"),
       "{\"success\":true,\"validation\":{\"is_valid\":true,\"steps\":[\"s\"]}}\n",
       "",
       0},
      {{"workflow", "describe", "d"},
       okReply(R"({"response":{"success":true,"validation":{"is_valid":false,"reason":"r"}}})"),
       "{\"success\":true,\"validation\":{\"is_valid\":false,\"reason\":\"r\"}}\n",
       "d is not a valid workflow\nreason: r\n",
       1},
      {{"workflow", "delete", "-n", "d"},
       okReply(R"({"response":{"success":true}})"),
       "{\"success\":true}\n",
       "",
       0},
      {{"workflow", "delete", "-n", "d"},
       okReply(R"({"response":null})"),
       "{}\n",
       "Workflow d was not deleted\n",
       1},
      {{"workflow", "delete", "-n", "d"},
       okReply(R"({"response":{"success":false,"error_code":"locked"}})"),
       "{\"success\":false,\"error_code\":\"locked\"}\n",
       "locked\n",
       1},
      {{"action-store", "add", "-s", "s", "-i", "u", "-p", "p"},
       okReply(R"({"type":"string","response":"added"})"),
       "\"added\"\n",
       "",
       0},
      {{"action-store", "add", "-s", "s", "-i", "u", "-p", "p"},
       okReply(R"({"type":"string","response":"x","error":"bad image"})"),
       "",
       "bad image\nError:bad image\n",
       1},
  });
}

TEST_F(JsonOutputTest, AWorkflowRunPrintsItsResultAndFailsAsInText) {
  const std::string ran = R"({"workflow_name":"d","success":true,"variables":{"out": 10}})";
  const std::string failed =
      R"({"workflow_name":"d","success":false,"error":"step 2 failed","variables":null})";
  expectDocuments({
      {{"workflow", "execute", "-n", "d"},
       executed(ran),
       "{\"workflow_name\":\"d\",\"success\":true,\"variables\":{\"out\":10}}\n",
       "",
       0},
      {{"workflow", "execute", "-n", "d"},
       executed(failed),
       "{\"workflow_name\":\"d\",\"success\":false,\"error\":\"step 2 failed\","
       "\"variables\":null}\n",
       "[ERROR] Workflow d failed with error: step 2 failed\nHINT: execute the below to show the "
       "schema inputs:\ntavori-cli workflow describe d\n",
       1},
      {{"workflow", "execute", "-n", "d"},
       okReply(R"({"response":{"success":false,"error_code":"no such workflow"}})"),
       "",
       "no such workflow\n",
       1},
  });
}

// Errors keep their words and statuses, and nothing but a document ever reaches standard output.
TEST_F(JsonOutputTest, FailuresKeepTheirTextOnStandardError) {
  expectDocuments({
      {{"secret", "list"},
       okReply(R"({"type":"nope","response":1})"),
       "",
       "Error: unknown response type: nope\n",
       1},
      {{"secret", "list"},
       R"({"success":false,"error":"denied"})",
       "",
       "Error: tavori Error: denied\n",
       1},
      {{"policy", "list"},
       okReply(R"({"type":"columns","fields":["a"],"response":[1]})"),
       "",
       "Error: response of type columns failed unmarshalling as a []map[string]any: json: "
       "cannot unmarshal number into object ([1])\n",
       1},
  });
}

TEST_F(JsonOutputTest, TheDebugEchoGoesToStandardError) {
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"ok"})"));
  CliResult run =
      runCli({"secret", "list"}, env().set("TAVORI_OUTPUT", "json").set("TAVORI_DEBUG", "1"));
  EXPECT_EQ(run.out, "\"ok\"\n");
  EXPECT_NE(run.err.find(R"("command":"secret","subcommand":"list")"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.status, 0);
}

TEST_F(JsonOutputTest, OtherFormatsAreRefusedBeforeAnythingIsSent) {
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"ok"})"));
  for (const char* format : {"yaml", "JSON", " json"}) {
    expectRun({"secret", "list"}, env().set("TAVORI_OUTPUT", format), "",
              "Error: TAVORI_OUTPUT must be json or text\n", 1);
  }
  EXPECT_EQ(platform.requests().size(), 0u);
  // "text" and empty are today's output.
  expectRun({"secret", "list"}, env().set("TAVORI_OUTPUT", "text"), "ok\n", "", 0);
  expectRun({"secret", "list"}, env().set("TAVORI_OUTPUT", ""), "ok\n", "", 0);
}

// The format is decided at the start of a run. A value nobody can read is refused by every
// command that prints the platform's answer, before it prints, reads or sends anything; what
// prints no answer (help, version, completion, auth, a group named alone) is as in text. In
// JSON output every failure goes to standard error, the framework's own included, and standard
// output holds nothing but the document.
TEST_F(JsonOutputTest, EachStreamGetsWhatTheFormatSays) {
  const std::string refused = "Error: TAVORI_OUTPUT must be json or text\n";
  TempDir files;
  const std::string missing = (files.path() / "missing.creds").string();
  const std::string stdinFile = files.write("secret", "hunter2").string();
  // The text run of a command line, unchanged by a format that does not concern it.
  auto text = [&](const std::vector<std::string>& args) { return runCli(args, env()); };
  const CliResult groupAlone = text({"secret", "nope"});
  const CliResult missingFlags = text({"secret", "create"});
  const CliResult badCreds = text({"auth", "-t", missing});
  ASSERT_TRUE(groupAlone.out.starts_with("Error: no subcommand provided\n")) << groupAlone.out;
  ASSERT_TRUE(badCreds.out.starts_with("auth called with token file ")) << badCreds.out;
  const std::string authLine = "auth called with token file " + missing + "\n";

  struct Case {
    const char* format;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    size_t sent;  // requests the platform received
  } cases[] = {
      {"yaml", {"action-store", "add", "-i", "img", "-s", "st", "-p", "pa"}, "", refused, 1, 0},
      {"yaml", {"workflow", "execute", "-n", "d", "-v", "bad"}, "", refused, 1, 0},
      {"yaml", {"workflow", "validate", missing}, "", refused, 1, 0},
      {"yaml", {"secret", "list", "extra"}, "", refused, 1, 0},
      {"yaml", {"secret", "nope"}, groupAlone.out, "", 1, 0},
      {"yaml", {"secret", "create"}, "", missingFlags.err, 1, 0},
      {"yaml", {"auth", "-t", missing}, badCreds.out, "", 1, 0},
      {"yaml", {"--version"}, text({"--version"}).out, "", 0, 0},
      {"yaml", {"secret", "list", "--help"}, text({"secret", "list", "--help"}).out, "", 0, 0},
      {"yaml", {"completion", "bash"}, text({"completion", "bash"}).out, "", 0, 0},
      {"json", {"action-store", "add", "-i", "img", "-s", "st", "-p", "pa"}, "\"ok\"\n", "", 0, 1},
      {"json", {"secret", "nope"}, "", groupAlone.out, 1, 0},
      {"json", {"secret", "create"}, "", missingFlags.err, 1, 0},
      {"json", {"workflow", "validate", missing}, "", missing + " is not a file\n", 1, 0},
      {"json",
       {"workflow", "execute", "-n", "d", "-v", "bad"},
       "",
       "[ERROR] Invalid variable: bad, should be in format key=value\n",
       1,
       0},
      {"json", {"auth", "-t", missing}, authLine, badCreds.out.substr(authLine.size()), 1, 0},
      {"json", {"--version"}, text({"--version"}).out, "", 0, 0},
      {"json", {"completion", "bash"}, text({"completion", "bash"}).out, "", 0, 0},
  };
  for (const Case& c : cases) {
    DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"ok"})"));
    CliResult run = runCli(c.args, env().set("TAVORI_OUTPUT", c.format));
    std::string what = std::string("TAVORI_OUTPUT=") + c.format + " " + commandLine(c.args);
    EXPECT_EQ(run.out, c.out) << what;
    EXPECT_EQ(run.err, c.err) << what;
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(platform.requests().size(), c.sent) << what;
  }

  // The secret is not read before the format is refused: what standard input holds is still
  // there after the run (the shell reads it from the same open file).
  for (const char* format : {"yaml", "json"}) {
    DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"stored"})"));
    CliEnv withFormat = env().set("TAVORI_OUTPUT", format);
    Result<ProcessResult> run =
        runProcess({"/bin/sh",
                    {"-c",
                     "exec 3<'" + stdinFile +
                         "'; \"$0\" \"$@\" <&3; status=$?; echo \"left: $(cat <&3)\"; exit $status",
                     TAVORI_CLI_BINARY, "secret", "create", "-n", "db", "-v", "-"},
                    withFormat.vars()},
                   kCliTimeout);
    ASSERT_TRUE(run.has_value()) << run.error().message;
    bool json = std::string(format) == "json";
    EXPECT_EQ(run->out, json ? "\"stored\"\nleft: \n" : "left: hunter2\n") << format;
    EXPECT_EQ(run->err, json ? "" : refused) << format;
    EXPECT_EQ(run->status, json ? 0 : 1) << format;
    EXPECT_EQ(platform.requests().size(), json ? 1u : 0u) << format;
  }
}

}  // namespace
}  // namespace tavori::rig
