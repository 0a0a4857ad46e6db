// The leaf commands of the action, action-store, event, integration, policy, repo and secret
// groups as the user sees them: what each prints for the platform's reply, the exit status,
// replies that are hostile or broken, and the groups' help.

#include <cstdio>
#include <string>
#include <vector>

#include "commands_fixture.h"

namespace tavori::rig {
namespace {

// Runs the command-line program as a process of its own against a platform scripted with a reply,
// and compares standard output, standard error and exit status byte for byte. The table tests hand
// their cases to expectOutputs, which starts a platform per case and also checks that a single
// request arrived. The two tests that need a stack limit start the platform themselves and run the
// program through /bin/sh. Replies range from plain ones through null and broken ones to those
// near the limits of depth and size; the help test at the end starts no platform.
class CommandsOutputTest : public CommandsTest {};

TEST_F(CommandsOutputTest, RawJsonCommandsPrintThePayloadAsItCame) {
  const std::vector<std::string> execute = {"action", "execute", "-s", "t", "-a", "a", "-j", "{}"};
  // An "error" beside a successful reply is a notice: it goes to standard output ahead of the
  // payload and the status stays 0. With "success" false the text goes to standard error and the
  // status is 1. A reply without a "response" prints an empty line.
  expectOutputs({
      {{"policy", "describe", "-p", "ops"},
       okReply(R"({"type":"dict","response":{ "b": 1,  "a": [ 2, 1.50 ] }})"),
       "{ \"b\": 1,  \"a\": [ 2, 1.50 ] }\n",
       "",
       0},
      {{"sec", "desc", "-n", "db"},
       okReply(R"({"type":"string","response":"q\"uote\u00e9"})"),
       "\"q\\\"uote\\u00e9\"\n",
       "",
       0},
      {{"po", "desc"}, okReply(R"({"type":"string"})"), "\n", "", 0},
      {execute, okReply(R"({"response":"ran"})"), "\"ran\"\n", "", 0},
      {execute, okReply(R"({"response":{"ok":true},"error":"slow store"})"),
       "slow store\n{\"ok\":true}\n", "", 0},
      {execute, okReply("{}"), "\n", "", 0},
      {{"repo", "sync", "r"},
       okReply(R"({"type":"nope","response":{"status":"queued"}})"),
       "{\"status\":\"queued\"}\n",
       "",
       0},
      {{"repo", "sync", "r"},
       R"({"success":false,"error":"no such repo"})",
       "",
       "Error: tavori Error: no such repo\n",
       1},
  });
}

// The reply's "type" picks the printer, and the match is exact: "String" is unknown although
// "string" is not. A reply without a type fails the same way, with an empty name in the message,
// but its "error" notice has been printed by then.
TEST_F(CommandsOutputTest, TypedRepliesAreRenderedAndUnshowableOnesFail) {
  // Columns are as wide as their widest cell plus two spaces: "bbbbbb" has 6 letters, so "status"
  // starts after 8 characters. A record without the named field shows <nil>. Dict rows come out
  // sorted by key, github before slack, whatever order the reply had. A list's heading is the
  // resource name with an "s" put after it, hence "policys".
  expectOutputs({
      {{"secret", "list"},
       okReply(R"({"type":"columns","fields":["name","status"],)"
               R"("response":[{"name":"a","status":"ok"},{"name":"bbbbbb"}]})"),
       "name    status\n----    ------\na       ok\nbbbbbb  <nil>\n",
       "",
       0},
      // A field that is no text names no member.
      {{"secret", "list"},
       okReply(R"({"type":"columns","fields":["name",1],"response":[{"name":"a","1":"x"}]})"),
       "name  1\n----  -\na     <nil>\n",
       "",
       0},
      {{"policy", "list"},
       okReply(R"({"type":"list","resource_name":"policy","response":["ops","dev"]})"),
       "policys\n-------\n1  ops\n2  dev\n",
       "",
       0},
      {{"int", "ls"},
       okReply(R"({"type":"dict","response":{"slack":"enabled","github":"disabled"}})"),
       "github  disabled\nslack   enabled\n",
       "",
       0},
      {{"event", "list"},
       okReply(R"({"type":"string","response":"no events yet"})"),
       "no events yet\n",
       "",
       0},
      {{"secret", "create", "-n", "db", "-v", "pw"},
       okReply(R"({"type":"string","response":"created","error":"rotated"})"),
       "rotated\ncreated\n",
       "",
       0},
      {{"as", "describe", "tools"},
       okReply(R"({"type":"actionsstore","resource_name":"tools","response":)"
               R"({"image_url":"reg/img:1","metadata":{"registered_actions":["ping","pong"]}}})"),
       "action store name is: [tools]\nurl is: reg/img:1\nactions\n-------\nping\npong\n",
       "",
       0},
      {{"as", "rm", "tools"},
       okReply(R"({"type":"actionsstore","resource_name":"tools"})"),
       "",
       "",
       0},
      // A metadata that is no object shows the actions heading and no actions.
      {{"as", "ls"},
       okReply(R"({"type":"actionsstore","resource_name":"s",)"
               R"("response":{"image_url":"u","metadata":"oops"}})"),
       "action store name is: [s]\nurl is: u\nactions\n-------\n",
       "",
       0},
      // An undecodable "string" reply is shown raw on standard error.
      {{"secret", "delete", "-n", "db"},
       okReply(R"({"type":"string","response":{"a": 1}})"),
       "",
       R"({"a": 1})",
       0},
      // What cannot be shown at all ends the command.
      {{"po", "create", "-n", "ops", "-e", "ann"},
       okReply(R"({"type":"String","response":"x"})"),
       "",
       "Error: unknown response type: String\n",
       1},
      {{"integration", "disable", "-n", "slack"},
       okReply(R"({"error":"not enabled","response":"x"})"),
       "not enabled\n",
       "Error: unknown response type: \n",
       1},
      {{"int", "enable", "-n", "slack", "-c", "{}"},
       okReply(R"({"type":"columns","fields":["a"],"response":{"a":1}})"),
       "",
       "Error: response of type columns failed unmarshalling as a []map[string]any: json: cannot "
       "unmarshal object into array ({\"a\":1})\n",
       1},
      {{"policy", "delete", "-p", "ops"},
       okReply(R"({"type":"list"})"),
       "",
       "Error: response of type list failed unmarshalling as a []any: unexpected end of JSON "
       "input ()\n",
       1},
      {{"secret", "list"}, R"({"success":true})", "", "Error: unexpected end of JSON input\n", 1},
  });
}

// This command adds lines of its own to what the reply's type prints, so the order of the lines
// matters as much as their text.
TEST_F(CommandsOutputTest, ActionStoreAddReportsAroundTheReply) {
  const std::vector<std::string> add = {"action-store", "add", "-i", "reg/img:1", "-s", "tools"};
  // Expected in all four cases, the refused one included: the line does not depend on what the
  // platform answers.
  const std::string checking = "checking action store...\n";
  // Here an "error" in a successful reply is a failure, unlike in the other commands: it is
  // printed twice on standard output, the second time after "Error:" with no space, and the status
  // is 1 with standard error empty. A reply of unknown type still gets the success line first,
  // because the type is looked at later.
  expectOutputs({
      {add,
       okReply(R"({"type":"actionsstore","resource_name":"tools","response":)"
               R"({"image_url":"reg/img:1","metadata":{"registered_actions":["ping"]}}})"),
       checking +
           "Action store added successfully\naction store name is: [tools]\nurl is: reg/img:1\n"
           "actions\n-------\nping\n",
       "", 0},
      {add, okReply(R"({"type":"actionsstore","resource_name":"tools","error":"bad image"})"),
       checking + "bad image\nError:bad image\n", "", 1},
      {add, R"({"success":false,"error":"denied"})", checking, "Error: tavori Error: denied\n", 1},
      {add, okReply(R"({"type":"nope","response":{}})"),
       checking + "Action store added successfully\n", "Error: unknown response type: nope\n", 1},
  });
}

// The table has a fixed set of rows, so the reply's "type" is not consulted: "ignored" and no type
// at all both work. The trigger name sits in the heading row, and the dashes below it follow its
// width, five for <nil>.
TEST_F(CommandsOutputTest, EventGetPrintsItsOwnTable) {
  const std::vector<std::string> get = {"event", "get", "deploy-hook"};
  // Numbers are shown as doubles in their short form, so 1000000 reads 1e+06, and a map's keys are
  // sorted, so b before a in the reply becomes map[a:x b:2]. A missing or null "response" are
  // different things: missing ends the command with an error, null gives a table of <nil>.
  expectOutputs({
      {get,
       okReply(R"({"type":"ignored","response":{"trigger_name":"deploy-hook",)"
               R"("workflows":["build","deploy"],"webhook":"https://hooks.example.com/x"}})"),
       "trigger name       deploy-hook\n"
       "------------       -----------\n"
       "related workflows  [build deploy]\n"
       "webhook            https://hooks.example.com/x\n",
       "", 0},
      {get, okReply(R"({"response":{"workflows":"nightly","error_count":3},"error":"stale"})"),
       "stale\n"
       "trigger name       <nil>\n"
       "------------       -----\n"
       "related workflows  nightly\n"
       "webhook            <nil>\n",
       "", 0},
      // Workflows of another shape show in their default text form.
      {get,
       okReply(R"({"response":{"trigger_name":"t","workflows":[1,"a",true,null],)"
               R"("webhook":1000000}})"),
       "trigger name       t\n"
       "------------       -\n"
       "related workflows  [1 a true <nil>]\n"
       "webhook            1e+06\n",
       "", 0},
      {get, okReply(R"({"response":{"trigger_name":"t","workflows":{"b":2,"a":"x"}}})"),
       "trigger name       t\n"
       "------------       -\n"
       "related workflows  map[a:x b:2]\n"
       "webhook            <nil>\n",
       "", 0},
      {get, okReply(R"({"response":["deploy-hook"]})"), "",
       "Error: json: cannot unmarshal array into object\n", 1},
      {get, okReply(R"({"type":"string"})"), "", "Error: unexpected end of JSON input\n", 1},
  });
}

// A payload of null is a value, not an absence: each printer shows it as its empty value.
TEST_F(CommandsOutputTest, NullPayloadIsAValue) {
  // The raw printer writes the word null, a string becomes an empty line, a dict has no rows and
  // prints nothing, and columns keep their heading. When the whole record is null there is no
  // "response" in it, so the second case prints the empty line of an absent payload instead of
  // null.
  expectOutputs({
      {{"secret", "describe", "-n", "db"}, okReply(R"({"response":null})"), "null\n", "", 0},
      {{"policy", "describe"}, okReply("null"), "\n", "", 0},
      {{"event", "list"}, okReply(R"({"type":"string","response":null})"), "\n", "", 0},
      {{"policy", "list"}, okReply(R"({"type":"dict","response":null})"), "", "", 0},
      {{"secret", "list"},
       okReply(R"({"type":"columns","fields":["n"],"response":null})"),
       "n\n-\n",
       "",
       0},
      {{"event", "get", "e"},
       okReply(R"({"response":null})"),
       "trigger name       <nil>\n"
       "------------       -----\n"
       "related workflows  <nil>\n"
       "webhook            <nil>\n",
       "",
       0},
  });
}

// Builds arrays inside one another: nested(3) is [[[]]]. The text takes twice the depth in bytes.
// The depth must be at least 1 to give a JSON value, since 0 yields an empty text.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(CommandsOutputTest, HostileRepliesRenderOrFailClearly) {
  const std::vector<std::string> eventList = {"event", "list"};
  const std::vector<std::string> policyDescribe = {"policy", "describe"};
  // Ten times the depth a reply may have, yet only 200,000 bytes, so that depth and not size is
  // what gets it refused.
  const std::string deep = nested(100000);
  const std::string invalidUtf8 = okReply("{\"type\":\"string\",\"response\":\"bad\xff\xfe\"}");
  // A double ends near 1.8e308, so 1e400 has no value to hold. The raw command refuses it too,
  // although it would only have to copy the text.
  const std::string overflow = okReply(R"({"type":"dict","response":{"n":1e400}})");
  // A success, then a NUL and bytes that would have read as another reply.
  const std::string beforeNul = okReply(R"({"type":"string","response":"ok"})");
  // The length is given because a string built from a bare literal stops at the first NUL, which
  // here is its first byte. The 19 bytes are the NUL, the 17 characters of the object and the
  // final \xff.
  const std::string withNul = beforeNul + std::string("\0{\"success\":false}\xff", 19);
  // Columns count from 1, so the NUL just after the valid reply stands at its size plus one. The
  // leading bracket closes the one opened before the quoted reply in the expected messages.
  const std::string nulRefused = "]: parse error at line 1, column " +
                                 std::to_string(beforeNul.size() + 1) +
                                 ": syntax error while parsing value - a NUL byte cannot appear "
                                 "in JSON text\n";
  // A cut-off sequence such as \xe2\x82 becomes a single U+FFFD, while \xff\xfe and \xc0\xaf
  // become two. Some literals are split before "ad" because a hex escape takes in every hex digit
  // that follows it, and both letters are hex digits. Among the numbers, -0 is an integer and
  // loses its sign, -0.0 is a double and keeps it, and 4.9e-324 prints as 5e-324, the shortest
  // text for the smallest double.
  expectOutputs({
      {eventList, withNul, "", "Error: error unmarshalling response [" + withNul + nulRefused, 1},
      {policyDescribe, withNul, "", "Error: error unmarshalling response [" + withNul + nulRefused,
       1},
      // Refused whole by the channel, for rendered and raw commands alike.
      {eventList, okReply(R"({"type":"list","response":)" + deep + "}"), "",
       "Error: error unmarshalling response [" +
           okReply(R"({"type":"list","response":)" + deep + "}") + "]: exceeded max depth\n",
       1},
      {policyDescribe, okReply(R"({"response":)" + deep + "}"), "",
       "Error: error unmarshalling response [" + okReply(R"({"response":)" + deep + "}") +
           "]: exceeded max depth\n",
       1},
      {eventList, overflow, "",
       "Error: error unmarshalling response [" + overflow + "]: number overflow parsing '1e400'\n",
       1},
      {policyDescribe, overflow, "",
       "Error: error unmarshalling response [" + overflow + "]: number overflow parsing '1e400'\n",
       1},
      // Bytes that are not UTF-8 inside strings read as U+FFFD; raw text keeps every other byte.
      {eventList, invalidUtf8, "bad\xEF\xBF\xBD\xEF\xBF\xBD\n", "", 0},
      {eventList,
       okReply("{\"type\":\"list\",\"resource_name\":\"event\",\"response\":[\"ok\",\"b\xe2\x82"
               "ad\"]}"),
       "events\n------\n1  ok\n2  b\xEF\xBF\xBD"
       "ad\n",
       "", 0},
      {policyDescribe, okReply("{\"response\":{ \"n\": \"x\xc0\xafy\",  \"m\": 1.50 }}"),
       "{ \"n\": \"x\xEF\xBF\xBD\xEF\xBF\xBDy\",  \"m\": 1.50 }\n", "", 0},
      // Deep, but within what a reply may hold.
      {eventList,
       okReply(R"({"type":"list","resource_name":"n","response":[)" + nested(5000) + "]}"),
       "ns\n--\n1  " + nested(5000) + "\n", "", 0},
      {{"event", "get", "e"},
       okReply(R"({"response":{"webhook":)" + nested(5000) + "}}"),
       "trigger name       <nil>\n------------       -----\nrelated workflows  <nil>\n"
       "webhook            " +
           nested(5000) + "\n",
       "",
       0},
      // Negative zero, extremes of a double, integers beyond 64 bits, duplicate keys (the
      // later wins, in the reply's records too).
      {{"integration", "list"},
       okReply(R"({"type":"nope","type":"dict","response":{"a":-0,"b":-0.0,"c":1e308,)"
               R"("d":4.9e-324,"e":123456789012345678901234567890,"f":1,"f":2}})"),
       "a  0\nb  -0\nc  1e+308\nd  5e-324\ne  1.2345678901234568e+29\nf  2\n",
       "",
       0},
  });
}

// Walking the deepest reply allowed takes a few MiB of stack: the command has a stack of its
// own, so that a small stack limit, soft or hard, does not make it crash.
TEST_F(CommandsOutputTest, TheDeepestAllowedReplyRendersUnderASmallStackLimit) {
  // 9997 and 3 make the 10000 levels allowed. The list, the event's object and the dict each add
  // one level around the value, so the four replies below are equally deep.
  const std::string deepest = nested(9997);  // with the reply's own three levels: the limit
  // The reply names no trigger, so the heading shows <nil> over five dashes.
  const std::string trigger = "trigger name       <nil>\n------------       -----\n";
  struct Case {
    // With -S only the soft limit drops and a process could raise it again; without it the hard
    // limit drops too, and an unprivileged process cannot undo that. The unit is the kilobyte.
    std::string limit;  // the shell's command setting it
    std::vector<std::string> args;
    std::string reply;
    std::string out;
  } cases[] = {
      {"ulimit -S -s 1024",
       {"event", "list"},
       okReply(R"({"type":"list","resource_name":"n","response":[)" + deepest + "]}"),
       "ns\n--\n1  " + deepest + "\n"},
      {"ulimit -s 1024",
       {"event", "list"},
       okReply(R"({"type":"list","resource_name":"n","response":[)" + deepest + "]}"),
       "ns\n--\n1  " + deepest + "\n"},
      {"ulimit -s 1024",
       {"event", "get", "e"},
       okReply(R"({"response":{"webhook":)" + deepest + "}}"),
       trigger + "related workflows  <nil>\nwebhook            " + deepest + "\n"},
      {"ulimit -s 1024",
       {"integration", "list"},
       okReply(R"({"type":"dict","response":{"k":)" + deepest + "}}"),
       "k  " + deepest + "\n"},
  };
  // These runs go round expectOutputs, which has no way to set a limit for the process it starts.
  for (const Case& c : cases) {
    DevPlatform platform = startPlatform(c.reply);
    // The limit is set in the shell and inherited by the program that exec puts in its place, so
    // the test process keeps its own. After the script, sh takes the next argument as $0, here the
    // binary, and the rest as "$@". With && a shell that cannot set the limit never starts the
    // program, and the status check fails.
    std::vector<std::string> shellArgs = {"-c", c.limit + " && exec \"$0\" \"$@\"",
                                          TAVORI_CLI_BINARY};
    // Arguments travel as separate words, never pasted into the script, so they need no quoting.
    shellArgs.insert(shellArgs.end(), c.args.begin(), c.args.end());
    Result<ProcessResult> run = runProcess({"/bin/sh", shellArgs, env().vars()}, kCliTimeout);
    // Has to stop the test: the lines below read the result, which is not there when the process
    // could not be run.
    ASSERT_TRUE(run.has_value()) << run.error().message;
    // The reply is left out of the label, as its brackets alone come to almost 20,000 characters.
    std::string what = c.limit + "; " + commandLine(c.args);
    EXPECT_EQ(run->out, c.out) << what;
    EXPECT_EQ(run->err, "") << what;
    EXPECT_EQ(run->status, 0) << what;
  }
}

// A tab in a shown value starts a column; a reply's worth of them is laid out like any other
// table, under the stack limit most systems give a process.
TEST_F(CommandsOutputTest, ValuesOfHundredsOfThousandsOfCellsRenderUnderTheUsualStackLimit) {
  // Each tab costs two bytes in JSON, a backslash and a t: 2 lines of 230,000 tabs make 920,000
  // bytes.
  constexpr int kTabs = 230000;  // two lines of as many cells: 920 KB of reply
  std::string tabs;
  std::string padding;
  // The escape, not a tab itself, because JSON allows no bare control characters inside a string.
  for (int i = 0; i < kTabs; ++i) tabs += "\\t";
  // Starts at 1 to make one pair of spaces fewer than there are tabs: the first tab ends the cell
  // holding "xyz", and the remaining 229,999 each end an empty cell, which is two spaces wide.
  for (int i = 1; i < kTabs; ++i) padding += "  ";
  DevPlatform platform = startPlatform(
      okReply(R"({"type":"dict","response":{"a":"xyz)" + tabs + R"(","b":")" + tabs + R"(end"}})"));
  // The limit is in kilobytes, so 8 MiB, set in the shell and passed on through exec.
  Command command{"/bin/sh",
                  {"-c", "ulimit -s 8192 && exec \"$0\" \"$@\"", TAVORI_CLI_BINARY, "int", "ls"},
                  env().vars()};
  Result<ProcessResult> run = runProcess(command, kCliTimeout);
  ASSERT_TRUE(run.has_value()) << run.error().message;
  // Row b has an empty cell under "xyz", padded to 3 letters plus 2 spaces; with the 2 spaces
  // after "b" that makes the 7 spaces. Its "end" follows the last tab and so comes after the whole
  // padding.
  EXPECT_EQ(run->out, "a  xyz  " + padding + "\nb       " + padding + "end\n");
  EXPECT_EQ(run->err, "");
  EXPECT_EQ(run->status, 0);
}

TEST_F(CommandsOutputTest, PayloadsNearTheMessageLimitArePrintedWhole) {
  std::string items;
  std::string table = "events\n------\n";
  // Each item takes 14 bytes in the reply, 11 of text, two quotes and a comma, so 60,000 of them
  // come to about 840 KB, under the 1 MiB that nats-server accepts by default.
  for (int i = 1; i <= 60000; ++i) {
    char line[64];
    // The number column is 7 wide because the largest number, 60000, has 5 digits and two spaces
    // follow. This must match the printer's layout, so changing the count to one with more digits
    // means changing the width.
    std::snprintf(line, sizeof line,
                  "%-7d"
                  "item-%06d\n",
                  i, i);
    table += line;
    // The item is cut out of the finished table line: it starts after the 7 characters of the
    // number column and is 11 long, "item-" and six digits, which leaves out the newline. The
    // comma goes before each item but the first.
    items += (i > 1 ? ",\"" : "\"") + std::string(line + 7, 11) + "\"";
  }
  // A single long string tests the raw path, where the first case tests a table of many rows.
  const std::string text(900000, 'x');
  expectOutputs({
      {{"event", "list"},
       okReply(R"({"type":"list","resource_name":"event","response":[)" + items + "]}"),
       table,
       "",
       0},
      {{"policy", "describe"},
       okReply(R"({"response":")" + text + "\"}"),
       "\"" + text + "\"\n",
       "",
       0},
  });
}

// Help has to work for someone who has not signed in and has no server to reach, so this is a
// plain TEST without the fixture. The cases ask in different ways: --help, -h, and the help
// command with a group's alias. The usage line gives the full names even when aliases were typed,
// so "ac run" reads "action execute".
TEST(CommandsHelpTest, GroupsListTheirSubcommands) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"action-store", "--help"}, R"(Actions are the basic building blocks of the tavori system.
Actions Store is a way to group a few actions together

Usage:
  tavori-cli action-store [flags]
  tavori-cli action-store [command]

Aliases:
  action-store, as

Available Commands:
  add         add an existing action to an action store
  delete      delete an action store from tavori
  describe    describe a tavori action store
  list        list all tavori action stores

Flags:
  -h, --help   help for action-store

Use "tavori-cli action-store [command] --help" for more information about a command.
)"},
      {{"help", "po"},
       R"(Tavori policies are simple rules which can decide who can do what inside the Tavori platform

Usage:
  tavori-cli policy [flags]
  tavori-cli policy [command]

Aliases:
  policy, po

Available Commands:
  create      creates a new Tavori policy
  delete      deletes an existing Tavori policy
  describe    Describe a Tavori policy
  list        list existing policies

Flags:
  -h, --help   help for policy

Use "tavori-cli policy [command] --help" for more information about a command.
)"},
      {{"ac", "run", "-h"}, R"(execute a single tavori action

Usage:
  tavori-cli action execute [flags]

Aliases:
  execute, exec, run

Flags:
  -a, --action-name string   name of the action
  -h, --help                 help for execute
  -j, --input-json string    json input for the action
  -s, --store-name string    name of the action store in which the action is located
)"},
      {{"as", "describe", "--help"}, R"(describe a tavori action store" <store-name>

Usage:
  tavori-cli action-store describe [flags]

Aliases:
  describe, desc

Flags:
  -h, --help   help for describe
)"},
  };
  // An empty home is enough for all the cases, since help neither needs a token nor leaves
  // anything the next case depends on.
  TempHome home;
  for (const Case& c : cases) expectRun(c.args, CliEnv(home), c.out, "", 0);
}

}  // namespace
}  // namespace tavori::rig
