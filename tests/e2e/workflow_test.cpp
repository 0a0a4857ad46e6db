// The workflow commands through the real binary: the request each command line sends, the
// workflow files' exact bytes on the wire, what is refused before anything is sent, and what
// each command prints, with its exit status, for the platform's replies.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base64.h"
#include "commands_fixture.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;

// Both the help text and the messages that refuse a bad command line end with this block, so a new
// or reworded flag is changed here once. The raw string starts right after its parenthesis, which
// leaves no blank line in front of "Usage:", and it closes after a line end that the expected
// output needs.
const std::string kExecuteUsage = R"(Usage:
  tavori-cli workflow execute [flags]

Flags:
  -h, --help                   help for execute
  -v, --var strings            variables to be passed to the workflow, format: key=value
  -n, --workflow-name string   the workflow to be executed
)";

// Built from kExecuteUsage while the program starts, so it has to stay below it: strings like
// these are initialised in the order they are defined within a source file.
const std::string kExecuteHelp =
    "execute an existing workflow in a non interactive mode,\n"
    "All interactive variables should be pre-provided in the form of --var key=value...\n\n" +
    kExecuteUsage;

// An execute reply whose AdminCommandResponse carries `executionResult` (JSON text).
std::string executed(const std::string& executionResult) {
  // The text leaves two objects open and the final "}}" closes them. The argument is spliced in
  // without quotes, so a JSON string must bring its own: executed(R"("done")") sends
  // "execution_result":"done".
  return okReply(R"({"response":{"success":true,"command":"execute","execution_result":)" +
                 executionResult + "}}");
}

// A validate or describe reply that carried the command out with `validation` (JSON text).
std::string analysed(const std::string& validation) {
  // Spliced in the same way as in executed(): analysed("null") sends "validation":null, which the
  // commands treat differently from a reply that has no "validation" at all.
  return okReply(R"({"response":{"success":true,"validation":)" + validation + "}}");
}

// Adds to the shared command fixture a directory for workflow files and a way to look inside a
// recorded request. The tests start a platform with a canned reply, run the binary against it,
// then compare the output or what the platform recorded.
class WorkflowTest : public CommandsTest {
 protected:
  // The flags of the one request a platform received, as JSON.
  static nlohmann::json sentFlags(const DevPlatform& platform) {
    // A copy of the list is examined, so what the platform records later does not change it.
    std::vector<RecordedRequest> requests = platform.requests();
    // Exactly one request is required: with none, requests[0] below would be out of bounds, and
    // with several it would be unclear which one is meant. The failure is recorded and a null JSON
    // value returned, which callers must check for before they read members.
    if (requests.size() != 1) {
      ADD_FAILURE() << requests.size() << " requests";
      return nullptr;
    }
    // Throws if the payload is not JSON. A missing "input" or "flags" gives null instead, because
    // indexing a non-const JSON object adds the absent member as null.
    return nlohmann::json::parse(requests[0].payload)["input"]["flags"];
  }

  // GoogleTest builds a new fixture object for each test, so files written by one test are not
  // seen by another.
  TempDir files_;
};

// The group's own help, with these commands listed, is checked with the shell's.
TEST_F(WorkflowTest, ExecuteHelp) {
  CliResult help = runCli({"workflow", "execute", "-h"}, env());
  EXPECT_EQ(help.out, kExecuteHelp);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);
}

// Pairs command lines, short aliases included, with the request each must produce. The expected
// flags are the contract with the platform: note that launch sends the name as "workflow" while
// the other commands send "workflow-name".
TEST_F(WorkflowTest, EachCommandLineSendsItsRequest) {
  // Placed in a subdirectory so that the default name has to lose both the directory and the
  // extension: .../flows/deploy.yaml becomes "deploy".
  fs::path deploy = files_.path() / "flows" / "deploy.yaml";
  fs::create_directories(deploy.parent_path());
  writeFile(deploy, "steps: []\n");
  // A JSON member without braces, to be joined with others inside an object. It encodes the same
  // text that was written to deploy.yaml above, so the two must change together.
  const std::string file = R"("workflow-file":")" + base64Encode("steps: []\n") + R"(")";
  const std::string email = R"("email":"ann@example.com")";
  // The value of --var is read as a line of comma-separated fields, and each field is then split
  // at "=". So a=1,b=2 gives two variables, "x,y=1" in quotes keeps its comma in the key, and a
  // doubled quote stands for one. Spaces are kept on both sides of "=". An empty value adds
  // nothing, while a lone "=" gives an empty key with an empty text. Typing b before a does not
  // change the expected object.
  const std::vector<RequestCase> cases = {
      // execute: "vars" is always an object of texts, whatever the variables hold
      {{"workflow", "execute", "-n", "deploy"},
       userRequest("workflow", "execute", "{" + email + R"(,"vars":{},"workflow-name":"deploy"})")},
      {{"wf", "execute", "-n", "d", "--var", "a=1,b=2"},
       userRequest("workflow", "execute",
                   "{" + email + R"(,"vars":{"a":"1","b":"2"},"workflow-name":"d"})")},
      {{"wf", "execute", "-n", "d", "-v", "b=2", "-v", "a=1"},
       userRequest("workflow", "execute",
                   "{" + email + R"(,"vars":{"a":"1","b":"2"},"workflow-name":"d"})")},
      {{"wf", "execute", "-n", "", "-v", "=", "-v", "k=", "-v", ""},
       userRequest("workflow", "execute",
                   "{" + email + R"(,"vars":{"":"","k":""},"workflow-name":""})")},
      {{"wf", "execute", "--workflow-name=d", "--var= a = b c "},
       userRequest("workflow", "execute",
                   "{" + email + R"(,"vars":{" a ":" b c "},"workflow-name":"d"})")},
      {{"wf", "execute", "-n", "d", "-v", R"("x,y=1","q=say ""hi""",z=)"},
       userRequest(
           "workflow", "execute",
           "{" + email + R"(,"vars":{"q":"say \"hi\"","x,y":"1","z":""},"workflow-name":"d"})")},
      // validate and upload: the name defaults to the file's, the file travels as Base64
      {{"workflow", "validate", deploy.string()},
       userRequest("workflow", "validate", "{" + file + R"(,"workflow-name":"deploy"})")},
      {{"wf", "val", deploy.string(), "-n", "prod-deploy"},
       userRequest("workflow", "validate", "{" + file + R"(,"workflow-name":"prod-deploy"})")},
      {{"workflow", "upload", deploy.string()},
       userRequest("workflow", "upload", "{" + file + R"(,"workflow-name":"deploy"})")},
      {{"wf", "upl", "-n", "prod-deploy", deploy.string()},
       userRequest("workflow", "upload", "{" + file + R"(,"workflow-name":"prod-deploy"})")},
      // describe takes a name: nothing is read from the disk
      {{"workflow", "describe", deploy.string()},
       userRequest("workflow", "describe", R"({"workflow-name":")" + deploy.string() + R"("})")},
      {{"wf", "desc", "no such file"},
       userRequest("workflow", "describe", R"({"workflow-name":"no such file"})")},
      // list, delete and launch; arguments are ignored
      {{"workflow", "list", "extra", "words"}, userRequest("workflow", "list", "null")},
      {{"wf", "ls"}, userRequest("workflow", "list", "null")},
      {{"workflow", "delete", "-n", "build", "extra"},
       userRequest("workflow", "delete", R"({"workflow-name":"build"})")},
      {{"wf", "launch", "-n", "deploy", "-u", "bob@example.com"},
       userRequest("workflow", "launch", R"({"email":"bob@example.com","workflow":"deploy"})")},
      {{"workflow", "launch", "-n", "deploy"},
       userRequest("workflow", "launch", "{" + email + R"(,"workflow":"deploy"})")},
  };
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"done"})"));
  expectRequests(platform, env(), cases);
}

// Covers contents that a text-based path would damage, and the names derived from unusual file
// names.
TEST_F(WorkflowTest, WorkflowFilesReachThePlatformByteForByte) {
  // The length is passed because the text begins with a NUL, where a plain C string would end. It
  // counts the nine bytes written plus the literal's own terminating NUL, so a second NUL stands
  // before "name". The bytes ff and fe, and c3 followed by 28, are not valid UTF-8, and the mix of
  // line ends would reveal any conversion.
  std::string binary = std::string("\0\xff\xfe\xc3\x28 \r\n\x80", 10) + "name: x\r\n";
  std::string large;
  // A fixed pseudo-random sequence, so each run sends the same 614400 bytes. Unsigned arithmetic
  // wraps without undefined behaviour, and the top byte is used because the low bits of such a
  // sequence repeat quickly. The first value, 1, yields byte 0; the next, 1103527590, yields 65.
  for (uint32_t n = 1; large.size() < 600 * 1024; n = n * 1103515245u + 12345u) {
    large += static_cast<char>(n >> 24);
  }
  // The default name drops just the last extension, so binary.tar.gz becomes "binary.tar". A file
  // called .yaml gets an empty name, unlike std::filesystem's stem(), which would keep ".yaml".
  struct Case {
    std::string name;
    std::string content;
    std::string workflowName;
  } cases[] = {
      {"empty.yaml", "", "empty"},
      {"binary.tar.gz", binary, "binary.tar"},
      {"large.yaml", large, "large"},
      {".yaml", "steps: []\n", ""},
  };
  for (const Case& c : cases) {
    fs::path path = files_.write(c.name, c.content);
    for (const char* subcommand : {"validate", "upload"}) {
      // A new platform for each run, since sentFlags() accepts exactly one recorded request.
      DevPlatform platform = startPlatform(okReply(R"({"response":"stored"})"));
      runCli({"workflow", subcommand, path.string()}, env());
      nlohmann::json flags = sentFlags(platform);
      // Stops the test here when sentFlags() returned null; reading "workflow-file" as a string
      // below would otherwise throw.
      ASSERT_TRUE(flags.is_object()) << subcommand << " " << c.name;
      EXPECT_EQ(flags["workflow-name"], c.workflowName) << subcommand << " " << c.name;
      std::optional<std::string> bytes = base64Decode(flags["workflow-file"].get<std::string>());
      ASSERT_TRUE(bytes.has_value()) << subcommand << " " << c.name;
      // Compared through a boolean so that a mismatch prints the two sizes and not hundreds of
      // kilobytes of binary data.
      EXPECT_TRUE(*bytes == c.content) << subcommand << " " << c.name << ": " << bytes->size()
                                       << " bytes sent of " << c.content.size();
    }
  }
}

// Two different refusals are checked: a path that cannot be opened as a file is reported on
// standard output, while a directory gets past that check and fails when read, with the error on
// standard error. Both exit with 1.
TEST_F(WorkflowTest, WorkflowFilesThatCannotBeReadSendNothing) {
  fs::path missing = files_.path() / "missing.yaml";
  fs::path dangling = files_.path() / "dangling.yaml";
  // The link itself exists but its target is never created, so the check has to follow links.
  fs::create_symlink(missing, dangling);
  fs::path unreadable = files_.write("unreadable.yaml", "steps: []\n", fs::perms::none);
  // Carries a .yaml extension, so the refusal cannot come from the look of the name.
  fs::path directory = files_.path() / "flows.yaml";
  fs::create_directory(directory);
  struct Case {
    fs::path path;
    std::string out;
    std::string err;
  } cases[] = {
      {missing, missing.string() + " is not a file\n", ""},
      {dangling, dangling.string() + " is not a file\n", ""},
      {unreadable, unreadable.string() + " is not a file\n", ""},
      {directory, "", "Error: read " + directory.string() + ": is a directory\n"},
  };
  // One platform serves the whole table, and the count at the end of the test therefore covers all
  // the runs.
  DevPlatform platform = startPlatform(okReply(R"({"response":"stored"})"));
  for (const Case& c : cases) {
    if (c.path == unreadable && ::geteuid() == 0) continue;  // root reads it anyway
    for (const char* subcommand : {"validate", "upload"}) {
      expectRun({"workflow", subcommand, c.path.string()}, env(), c.out, c.err, 1);
    }
  }
  // The path as typed, relative or not.
  CliResult relative = runCli({"wf", "val", "./no/such.yaml"}, env());
  // The message repeats the argument unchanged, without making it absolute or dropping the leading
  // "./".
  EXPECT_EQ(relative.out, "./no/such.yaml is not a file\n");
  EXPECT_EQ(platform.requests().size(), 0u);
}

TEST_F(WorkflowTest, ExecuteRefusesBadInputBeforeAnythingIsSent) {
  // Column 3 is the position of the first quote in q="x": q is 1 and = is 2. The message shows the
  // value with its quotes escaped by backslashes, whereas the shell-level argument has none.
  const std::string bareQuote =
      R"(invalid argument "q=\"x\"" for "-v, --var" flag: parse error on line 1, column 3: )"
      R"(bare " in non-quoted field)";
  // Malformed and repeated variables are reported on standard output; a value that cannot be split
  // into fields, or a stray argument, goes to standard error with the usage. Fields are checked
  // after splitting, so ok=1,abc blames just abc. A second "=" is refused, not taken into the
  // value. Repeats are found within one flag (a=,a=2) as well as across flags, and an empty key
  // counts like any other.
  struct Case {
    std::vector<std::string> vars;
    std::string out;
    std::string err;
  } cases[] = {
      {{"-v", "a=b=c"}, "[ERROR] Invalid variable: a=b=c, should be in format key=value\n", ""},
      {{"-v", "ok=1,abc"}, "[ERROR] Invalid variable: abc, should be in format key=value\n", ""},
      {{"-v", " a b "}, "[ERROR] Invalid variable:  a b , should be in format key=value\n", ""},
      {{"-v", "a=1", "-v", "a=2"}, "[ERROR] Duplicate variable: a\n", ""},
      {{"--var", "a=,a=2"}, "[ERROR] Duplicate variable: a\n", ""},
      {{"-v", "=1", "-v", "=2"}, "[ERROR] Duplicate variable: \n", ""},
      {{"-v", "q=\"x\""}, "", dispatchError(bareQuote, kExecuteUsage)},
      {{"extra"},
       "",
       dispatchError(R"(unknown command "extra" for "tavori-cli workflow execute")",
                     kExecuteUsage)},
  };
  // This reply would make execute succeed, so a request that slipped through would also change the
  // output and the exit status.
  DevPlatform platform = startPlatform(executed(R"({"workflow_name":"deploy"})"));
  // Has connection credentials but no stored token, which separates a refusal of the variables
  // from a refusal for want of signing in.
  TempHome neverSignedIn;
  neverSignedIn.installCreds();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"workflow", "execute", "-n", "deploy"};
    args.insert(args.end(), c.vars.begin(), c.vars.end());
    // The variables are examined before the stored token is read.
    for (const TempHome* home : {&home_, &neverSignedIn}) {
      // The same output is expected from both homes. If the token were read first, the second home
      // would report the missing auth file instead.
      expectRun(args, CliEnv(*home, *server_), c.out, c.err, 1);
    }
  }
  CliResult unnamed = runCli({"workflow", "execute", "-v", "a=1"}, env());
  EXPECT_EQ(unnamed.err,
            dispatchError(R"(required flag(s) "workflow-name" not set)", kExecuteUsage));
  EXPECT_EQ(unnamed.status, 1);
  // The counterpart of the loop above: with nothing wrong on the command line, this home does fail
  // on the missing token.
  CliResult notSignedIn =
      runCli({"workflow", "execute", "-n", "deploy"}, CliEnv(neverSignedIn, *server_));
  EXPECT_EQ(notSignedIn.out, "");
  EXPECT_EQ(notSignedIn.err, "Error: auth file not found. please authenticate\n");
  EXPECT_EQ(notSignedIn.status, 1);
  EXPECT_EQ(platform.requests().size(), 0u);
}

// How execute turns a reply into output and an exit status, from a finished workflow to replies of
// the wrong shape.
TEST_F(WorkflowTest, ExecuteOutcomes) {
  const std::vector<std::string> execute = {"wf", "execute", "-n", "deploy", "-v", "env=prod"};
  // Two spellings on purpose: "Deploy" is the name the reply gives, and "deploy" in the hint is
  // the name typed on the command line.
  const std::string failed =
      "[ERROR] Workflow Deploy failed with error: step 2: timeout\n"
      "HINT: execute the below to show the schema inputs:\n"
      "tavori-cli workflow describe deploy\n";
  // Each row holds the arguments, the reply, standard output, standard error and the exit status.
  // Variables are printed as raw text, so 2.50 keeps its zero; null prints "null" and an absent
  // member prints an empty line. A null "response" counts as a refusal with no message, while an
  // absent one is a JSON error. A top-level "error" is printed and also ends execute with 1, hence
  // the doubled "quota exceeded"; validate and upload print theirs once and carry on.
  expectOutputs({
      // the output variables exactly as they came
      {execute,
       executed(R"({"workflow_name":"Deploy","success":true,"variables":{ "url": "https://x",)"
                R"( "n": [1, 2.50] }})"),
       "[SUCCESS] Workflow Deploy executed successfully\n"
       "{ \"url\": \"https://x\", \"n\": [1, 2.50] }\n",
       "", 0},
      {execute, executed(R"({"workflow_name":"Deploy","variables":null})"),
       "[SUCCESS] Workflow Deploy executed successfully\nnull\n", "", 0},
      {execute, executed(R"({"workflow_name":"Deploy"})"),
       "[SUCCESS] Workflow Deploy executed successfully\n\n", "", 0},
      // the outcome follows "error" alone
      {execute, executed(R"({"workflow_name":"Deploy","success":false,"error":""})"),
       "[SUCCESS] Workflow Deploy executed successfully\n\n", "", 0},
      {execute, executed(R"({"workflow_name":"Deploy","success":true,"error":"step 2: timeout"})"),
       failed, "", 1},
      // the platform did not carry the command out
      {execute, okReply(R"({"response":{"success":false,"error_code":"no such workflow"}})"),
       "no such workflow\n", "", 1},
      {execute, okReply(R"({"response":null})"), "\n", "", 1},
      {execute, okReply(R"({"error":"quota exceeded","response":{"success":true}})"),
       "quota exceeded\nquota exceeded\n", "", 1},
      // replies that cannot be read
      {execute, okReply(R"({"response":{"success":true}})"), "",
       "Error: unexpected end of JSON input\n", 1},
      {execute, okReply(R"({})"), "", "Error: unexpected end of JSON input\n", 1},
      {execute, okReply(R"({"response":[true]})"), "",
       "Error: json: cannot unmarshal array into AdminCommandResponse\n", 1},
      {execute, executed(R"("done")"), "",
       "Error: json: cannot unmarshal string into ExecutionResult\n", 1},
      {execute, executed(R"({"error":404})"), "",
       "Error: json: cannot unmarshal number into field \"error\" of type string\n", 1},
      {execute, R"({"success":false,"error":"not signed in"})", "",
       "Error: tavori Error: not signed in\n", 1},
  });
}

// Near misses such as "01" and " 1" must leave the output untouched. This is stricter than
// validate and describe, where a non-empty value is enough.
TEST_F(WorkflowTest, ExecuteShowsTheRawResponseOnlyWhenDebugIsExactlyOne) {
  // The space after the first comma is deliberate: the debug output must show these bytes as
  // received, and parsing and writing them again could lose it.
  const std::string response =
      R"({"success":true, "execution_result":{"workflow_name":"d","variables":{}}})";
  const std::string reply = okReply(R"({"response":)" + response + "}");
  const std::string outcome = "[SUCCESS] Workflow d executed successfully\n{}\n";
  const std::vector<std::string> execute = {"workflow", "execute", "-n", "d"};
  for (const char* value : {"true", "01", " 1", "0"}) {
    DevPlatform platform = startPlatform(reply);
    CliResult run = runCli(execute, env().set("TAVORI_DEBUG", value));
    // Compares the whole output, so the channel's own echo has to be absent as well.
    EXPECT_EQ(run.out, outcome) << value;
  }
  DevPlatform platform = startPlatform(reply);
  CliResult run = runCli(execute, env().set("TAVORI_DEBUG", "1"));
  EXPECT_EQ(run.status, 0);
  // The channel's echo of the request and of the reply, then the raw response, then the outcome.
  EXPECT_TRUE(run.out.ends_with("\n" + reply + "\n" + response + "\n" + outcome)) << run.out;
  // The debug output includes the request, so this guards against the signed-in user's token being
  // printed with it.
  EXPECT_EQ(run.out.find(kToken), std::string::npos) << "the token is shown";
}

// The verdict follows "is_valid"; a "reason" is shown just when the workflow is not valid.
TEST_F(WorkflowTest, ValidateOutcomes) {
  fs::path path = files_.write("deploy.yaml", "steps: []\n");
  const std::vector<std::string> validate = {"workflow", "validate", path.string()};
  // With -n the verdict speaks of "prod" instead of the name taken from the path.
  const std::vector<std::string> named = {"wf", "val", "-n", "prod", path.string()};
  // When the platform refuses the command, the message names the path as typed, even if -n gave a
  // name. A null "validation" reads as not valid with an empty reason, but an absent one is an
  // error on standard error. A text such as "yes" is not accepted for the boolean.
  expectOutputs({
      {validate, analysed(R"({"is_valid":true})"), "deploy is a valid workflow\n", "", 0},
      {named, analysed(R"({"is_valid":true,"reason":"ignored"})"), "prod is a valid workflow\n", "",
       0},
      {named, analysed(R"({"is_valid":false,"reason":"step a has no action"})"),
       "prod is not a valid workflow\nreason: step a has no action\n", "", 1},
      {validate, analysed("null"), "deploy is not a valid workflow\nreason: \n", "", 1},
      {named, okReply(R"({"response":{"success":false,"error_code":"parse error at line 3"}})"),
       "error describing workflow " + path.string() + ": parse error at line 3\n", "", 1},
      {validate, okReply(R"({"response":null})"),
       "error describing workflow " + path.string() + ": \n", "", 1},
      // the platform's message is shown, and the reply still read
      {validate,
       okReply(R"({"error":"slow","response":{"success":true,"validation":{"is_valid":true}}})"),
       "slow\ndeploy is a valid workflow\n", "", 0},
      {validate, okReply(R"({"response":{"success":true}})"), "",
       "Error: unexpected end of JSON input\n", 1},
      {validate, analysed(R"({"is_valid":"yes"})"), "",
       "Error: json: cannot unmarshal string into field \"is_valid\" of type bool\n", 1},
      {validate, analysed("[]"), "", "Error: json: cannot unmarshal array into ValidationSchema\n",
       1},
  });
}

// Describe prints the parts of a valid workflow, and shares its "not a valid workflow" message
// with validate.
TEST_F(WorkflowTest, DescribeOutcomes) {
  const std::vector<std::string> describe = {"workflow", "describe", "deploy"};
  // The trigger is shown for the type "event" in exactly that case: "Event" drops it although the
  // reply has a trigger. Absent lists print like empty ones, as a label followed by nothing, and
  // "author" is not printed.
  expectOutputs({
      {describe,
       analysed(R"({"is_valid":true,"author":"ann","type":"event","trigger":"push",)"
                R"("steps":["a","b"],"actions":["git.clone"],"conditions":["on main"],)"
                R"("inputs":["env","region"],"tokens":["gh"]})"),
       "workflow type: event - triggered by: push\n"
       "steps: a, b\n"
       "actions: git.clone\n"
       "conditions: on main\n"
       "inputs: env, region\n"
       "tokens: gh\n",
       "", 0},
      {{"wf", "desc", "deploy"},
       analysed(R"({"is_valid":true,"type":"Event","trigger":"push","steps":[]})"),
       "workflow type: Event\nsteps: \nactions: \nconditions: \ninputs: \ntokens: \n",
       "",
       0},
      {describe, analysed(R"({"is_valid":false,"reason":"unknown action x"})"),
       "deploy is not a valid workflow\nreason: unknown action x\n", "", 1},
      {describe, okReply(R"({"response":{"success":false,"error_code":"no such workflow"}})"),
       "error describing schema: no such workflow\n", "", 1},
      {describe, okReply(R"({"response":null})"), "error describing schema: \n", "", 1},
      {describe, analysed(R"({"is_valid":true,"steps":[1]})"), "",
       "Error: json: cannot unmarshal number into field \"steps\" of type string\n", 1},
  });
}

// Any non-empty TAVORI_DEBUG shows the member maps; "validation" is shown as null in the first.
TEST_F(WorkflowTest, ValidateAndDescribeDumpTheMemberMaps) {
  // Validate needs a real file to send, while describe gets by with a name.
  fs::path path = files_.write("deploy.yaml", "steps: []\n");
  const std::string valid = analysed(R"({"is_valid":true,"type":"manual","extra":{"n":2}})");
  // Members appear sorted by name, with null written as <nil>. "validation" is null here even
  // though the reply carries an object, whose content follows in the second map.
  const std::string firstMap = "map[success:true validation:<nil>]\n";
  // Sorted too: the reply sends is_valid, type, extra, and the dump starts with extra.
  const std::string secondMap = "map[extra:map[n:2] is_valid:true type:manual]\n";
  // "0" is not empty, so it turns the dump on.
  const std::map<std::string, std::string> debug = {{"TAVORI_DEBUG", "0"}};
  // The sixth column adds environment variables to a run. A refused command dumps one map, since
  // it ends before "validation" is examined, even when the reply has one. The last row sets the
  // variable to an empty text and expects no dump.
  expectOutputs({
      {{"workflow", "validate", path.string()},
       valid,
       firstMap + secondMap + "deploy is a valid workflow\n",
       "",
       0,
       debug},
      {{"workflow", "describe", "deploy"},
       valid,
       firstMap + secondMap +
           "workflow type: manual\nsteps: \nactions: \nconditions: \ninputs: \ntokens: \n",
       "",
       0,
       debug},
      {{"workflow", "describe", "deploy"},
       okReply(R"({"response":{"success":false,"error_code":"gone","validation":{"a":1}}})"),
       "map[error_code:gone success:false validation:<nil>]\nerror describing schema: gone\n",
       "",
       1,
       debug},
      {{"workflow", "describe", "deploy"},
       valid,
       "workflow type: manual\nsteps: \nactions: \nconditions: \ninputs: \ntokens: \n",
       "",
       0,
       {{"TAVORI_DEBUG", ""}}},
  });
}

// Upload does not interpret the answer beyond its JSON type.
TEST_F(WorkflowTest, UploadPrintsTheAnswer) {
  fs::path path = files_.write("deploy.yaml", "steps: []\n");
  const std::vector<std::string> upload = {"workflow", "upload", path.string()};
  expectOutputs({
      {upload, okReply(R"({"response":"workflow \"deploy\" stored\n\u00e9"})"),
       "workflow \"deploy\" stored\n\xc3\xa9\n", "", 0},
      {upload, okReply(R"({"response":{ "id": 7,  "name":"deploy" }})"),
       "{ \"id\": 7,  \"name\":\"deploy\" }\n", "", 0},
      {upload, okReply(R"({"response":42})"), "42\n", "", 0},
      {upload, okReply(R"({"response":null})"), "\n", "", 0},
      {upload, okReply(R"({})"), "\n", "", 0},
      {upload, okReply(R"({"error":"replaced","response":"stored"})"), "replaced\nstored\n", "", 0},
      {upload, R"({"success":false,"error":"too large"})", "", "Error: tavori Error: too large\n",
       1},
  });
}

TEST_F(WorkflowTest, ListDeleteAndLaunchOutcomes) {
  const std::vector<std::string> list = {"workflow", "list"};
  const std::vector<std::string> del = {"workflow", "delete", "-n", "build"};
  const std::vector<std::string> launch = {"workflow", "launch", "-n", "deploy"};
  // Expected when the reply neither confirms the deletion nor has an "error_code" to show.
  const std::string notDeleted = "Workflow build was not deleted\n";
  // The response type is case-sensitive, so "List" is unknown. For delete, "success" has to be the
  // boolean true: the text "true" falls through to the "error_code". An "error_code" that is
  // present is printed even when empty, or when it is a number, as with 404; when it is absent the
  // general message appears. A null "response" also gives that message, but a reply without the
  // member is a JSON error.
  expectOutputs({
      {list, okReply(R"({"type":"list","resource_name":"workflow","response":["deploy","build"]})"),
       "workflows\n---------\n1  deploy\n2  build\n", "", 0},
      {list, okReply(R"({"type":"List","response":[]})"), "",
       "Error: unknown response type: List\n", 1},
      {list, okReply(R"({"type":"columns","fields":["name"],"response":{}})"), "",
       "Error: response of type columns failed unmarshalling as a []map[string]any: json: "
       "cannot unmarshal object into array ({})\n",
       1},
      {list, okReply(R"({"type":"string","response":{"a":1}})"), "", R"({"a":1})", 0},
      // no line end after the confirmation
      {del, okReply(R"({"response":{"success":true}})"),
       "\xe2\x9c\x85 Workflow build was successfully deleted", "", 0},
      {del, okReply(R"({"response":{"success":"true","error_code":"not found"}})"), "not found\n",
       "", 1},
      {del, okReply(R"({"response":{"success":false,"error_code":""}})"), "\n", "", 1},
      {del, okReply(R"({"response":{"success":false,"error_code":404}})"), "404\n", "", 1},
      {del, okReply(R"({"response":{"success":false}})"), notDeleted, "", 1},
      {del, okReply(R"({"response":null})"), notDeleted, "", 1},
      {del, okReply(R"({})"), "", "Error: unexpected end of JSON input\n", 1},
      {del, okReply(R"({"response":[]})"), "", "Error: json: cannot unmarshal array into object\n",
       1},
      {launch, okReply(R"({"type":"string","response":"launched in #ops"})"), "launched in #ops\n",
       "", 0},
      {launch, okReply(R"({"type":"dict","response":"x"})"), "",
       "Error: response of type dict failed unmarshalling as a map[string]any: json: cannot "
       "unmarshal string into object (\"x\")\n",
       1},
  });
}

// Launch sends an email, taken from the stored token unless -u gives one, so it cannot start
// without either.
TEST_F(WorkflowTest, LaunchNeedsAUserBeforeAnythingIsSent) {
  TempHome neverSignedIn;
  neverSignedIn.installCreds();
  TempHome noEmail;
  noEmail.installCreds();
  // The token can be read, but its "email" is the number 7 and not a text, so it does not yield a
  // user.
  noEmail.writeAuthFile(tokenWithClaims(R"({"organization_name":"acme","email":7})"));
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"launched"})"));
  for (const TempHome* home : {&neverSignedIn, &noEmail}) {
    CliResult run = runCli({"workflow", "launch", "-n", "deploy"}, CliEnv(*home, *server_));
    // Just the prefix is compared here because the two homes fail for different reasons; the exact
    // wording for the missing auth file is checked after the loop.
    EXPECT_TRUE(run.out.starts_with("Error getting username: ")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\n")) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(runCli({"workflow", "launch", "-n", "deploy"}, CliEnv(neverSignedIn, *server_)).out,
            "Error getting username: auth file not found. please authenticate\n");
  // Must come before the run with -u, which does reach this same platform.
  EXPECT_EQ(platform.requests().size(), 0u);

  // A named user needs no stored token.
  CliResult named = runCli({"wf", "launch", "-n", "deploy", "-u", "bob@example.com"},
                           CliEnv(neverSignedIn, *server_));
  EXPECT_EQ(named.out, "launched\n");
  EXPECT_EQ(named.status, 0);
  // The count is cumulative: one request in total means the three refused runs sent nothing and
  // this one sent a single request.
  EXPECT_EQ(platform.requests().size(), 1u);
}

}  // namespace
}  // namespace tavori::rig
