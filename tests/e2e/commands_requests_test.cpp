// The leaf commands of the action, action-store, event, integration, policy, repo and secret
// groups as the platform sees them: the exact request each command line sends, what is refused
// before anything is sent, and where a secret's value may appear.

#include <filesystem>
#include <string>
#include <vector>

#include "commands_fixture.h"

namespace tavori::rig {
namespace {

// Checks what leaves the program, by running command lines against a scripted platform that
// records the requests it receives. The first test pins the exact request for each way of writing
// a command. The next ones pin the order of the checks before sending: arguments, then input, then
// identity, with a count of zero requests as proof that nothing went out. The rest follow secret
// values and integration settings, which must reach the platform whole but appear masked in the
// debug echo and in errors. Where a test shares one platform between cases, its requests add up,
// so the counts depend on the order of the runs.
TEST_F(CommandsTest, EachCommandLineSendsItsCanonicalNamesAndEveryFlag) {
  // Running an action and syncing a repo also send the user's email, taken from the token and not
  // from a flag. The piece carries no commas, since its place varies: keys are in alphabetical
  // order, so it follows "action-name" but comes first before "repo-url".
  const std::string email = R"("email":"ann@example.com")";
  // Aliases are sent under the full names, and a command without flags sends null, not an empty
  // object. The action's input is not parsed and rewritten: 1E2, -0 and 0.10 keep their spelling
  // and the key "b" stays there twice, while only the white space between tokens goes. The
  // integration's configuration is a JSON text inside a text, so its quotes arrive escaped. Extra
  // words are accepted by some commands, such as "policy list extra", and are not sent.
  const std::vector<RequestCase> cases = {
      // action: the input travels as the JSON the user wrote, less white space between tokens
      {{"action", "run", "-s", "tools", "-a", "ping", "-j", "{}"},
       userRequest("action", "execute",
                   R"({"action-name":"ping",)" + email + R"(,"input":{},"store-name":"tools"})")},
      {{"ac", "exec", "--store-name=t", "--action-name", "a", "--input-json", R"("hi")"},
       userRequest("action", "execute",
                   R"({"action-name":"a",)" + email + R"(,"input":"hi","store-name":"t"})")},
      {{"action", "execute", "-s", "t", "-a", "a", "-j", "null"},
       userRequest("action", "execute",
                   R"({"action-name":"a",)" + email + R"(,"input":null,"store-name":"t"})")},
      {{"action", "execute", "-s", "t", "-a", "a", "-j", R"( [1, 2.5, {"k": true}] )"},
       userRequest(
           "action", "execute",
           R"({"action-name":"a",)" + email + R"(,"input":[1,2.5,{"k":true}],"store-name":"t"})")},
      {{"action", "execute", "-s", "t", "-a", "a", "-j",
        R"({"b": 1E2,)"
        "\n"
        R"( "a": [1.0, -0, 0.10], "b": "\u00e9 é \" "})"},
       userRequest(
           "action", "execute",
           R"({"action-name":"a",)" + email +
               R"(,"input":{"b":1E2,"a":[1.0,-0,0.10],"b":"\u00e9 é \" "},"store-name":"t"})")},
      // action-store
      {{"action-store", "add", "-i", "reg/img:1", "-s", "tools"},
       userRequest("action-store", "add",
                   R"({"image-url":"reg/img:1","store-name":"tools","store-path":""})")},
      {{"as", "add", "extra", "-i", "img", "-s", "st", "-p", "/x", "words"},
       userRequest("action-store", "add",
                   R"({"image-url":"img","store-name":"st","store-path":"/x"})")},
      {{"action-store", "delete", "tools"},
       userRequest("action-store", "delete", R"({"store-name":"tools"})")},
      {{"as", "rm", "tools"}, userRequest("action-store", "delete", R"({"store-name":"tools"})")},
      {{"as", "del", "tools"}, userRequest("action-store", "delete", R"({"store-name":"tools"})")},
      {{"as", "desc", "tools"},
       userRequest("action-store", "describe", R"({"store-name":"tools"})")},
      {{"action-store", "list"}, userRequest("action-store", "list", "null")},
      {{"as", "ls"}, userRequest("action-store", "list", "null")},
      // event: the positional name travels under a key that is no flag
      {{"event", "get", "deploy-hook"},
       userRequest("event", "get", R"({"event-name":"deploy-hook"})")},
      {{"ev", "ls"}, userRequest("event", "list", "null")},
      // integration: the configuration is a text, whatever it holds
      {{"integration", "disable", "-n", "slack", "extra"},
       userRequest("integration", "disable", R"({"integration-type":"slack"})")},
      {{"int", "enable", "-n", "slack", "-c", R"({"token": "x"})"},
       userRequest("integration", "enable",
                   R"({"integration-config":"{\"token\": \"x\"}","integration-type":"slack"})")},
      {{"int", "enable", "-n", "", "-c", "not json"},
       userRequest("integration", "enable",
                   R"({"integration-config":"not json","integration-type":""})")},
      {{"int", "ls"}, userRequest("integration", "list", "null")},
      // policy: absent flags are empty texts; a flag given twice keeps the later value
      {{"policy", "create", "-n", "ops", "-e", "alice, bob,team"},
       userRequest("policy", "create",
                   R"({"action-ids":"","allowed-entity":"alice, bob,team","policy-name":"ops",)"
                   R"("workflow-ids":""})")},
      {{"po", "create", "x", "--workflow-ids", "w1,w2", "-a", "a1", "-n", "ops", "-e", ""},
       userRequest(
           "policy", "create",
           R"({"action-ids":"a1","allowed-entity":"","policy-name":"ops","workflow-ids":"w1,w2"})")},
      {{"po", "del", "-p", "ops"}, userRequest("policy", "delete", R"({"policy-name":"ops"})")},
      {{"policy", "delete"}, userRequest("policy", "delete", R"({"policy-name":""})")},
      {{"po", "desc", "-p", "a", "-p", "b"},
       userRequest("policy", "describe", R"({"policy-name":"b"})")},
      {{"policy", "list", "extra"}, userRequest("policy", "list", "null")},
      // repo: the argument is sent as typed, URL or not
      {{"repo", "sync", "not a url"},
       userRequest("repo", "sync", "{" + email + R"(,"repo-url":"not a url"})")},
      // secret
      {{"secret", "create", "-n", "db", "-v", "line one\n\t two "},
       userRequest("secret", "create",
                   R"({"secret-name":"db","secret-value":"line one\n\t two "})")},
      {{"sec", "create", "-n", "", "-v", ""},
       userRequest("secret", "create", R"({"secret-name":"","secret-value":""})")},
      {{"secret", "delete", "-n", "db", "extra"},
       userRequest("secret", "delete", R"({"secret-name":"db"})")},
      {{"sec", "desc", "-n", "db"}, userRequest("secret", "describe", R"({"secret-name":"db"})")},
      {{"secret", "list", "extra"}, userRequest("secret", "list", "null")},
  };
  // One reply has to suit the commands that print by type as well as the raw ones; an empty dict
  // lets each of them end with status 0.
  DevPlatform platform = startPlatform(okReply(R"({"type":"dict","response":{}})"));
  expectRequests(platform, env(), cases, 0);
}

// The order of the checks shows in the messages. Unexpected arguments are reported before missing
// flags, so "sec desc db" complains about "db", while "secret describe" alone names the flag.
// Commands that accept extra words go straight on to the flags, as "secret delete db" does.
// Missing flags are listed by name in alphabetical order, and --input-json is not among them: its
// absence is found later, as invalid JSON.
TEST_F(CommandsTest, FrameworkErrorsAreShownWithTheUsageAndSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"action", "execute"}, R"(required flag(s) "action-name", "store-name" not set)"},
      {{"ac", "run", "-s", "a", "-j", "{}"}, R"(required flag(s) "action-name" not set)"},
      {{"action", "execute", "-s", "a", "-a", "b", "x"},
       R"(unknown command "x" for "tavori-cli action execute")"},
      {{"action-store", "add", "-p", "/x"},
       R"(required flag(s) "image-url", "store-name" not set)"},
      {{"as", "add", "-i", "img"}, R"(required flag(s) "store-name" not set)"},
      {{"action-store", "delete"}, "accepts 1 arg(s), received 0"},
      {{"as", "rm", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"as", "delete", "--store-name", "a"}, "unknown flag: --store-name"},
      {{"as", "describe"}, "accepts 1 arg(s), received 0"},
      {{"as", "ls", "x"}, R"(unknown command "x" for "tavori-cli action-store list")"},
      {{"event", "get"}, "accepts 1 arg(s), received 0"},
      {{"ev", "get", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"event", "list", "x"}, R"(unknown command "x" for "tavori-cli event list")"},
      {{"integration", "disable", "slack"}, R"(required flag(s) "integration-type" not set)"},
      {{"int", "enable", "-n", "slack"}, R"(required flag(s) "integration-config" not set)"},
      {{"int", "ls", "all"}, R"(unknown command "all" for "tavori-cli integration list")"},
      {{"policy", "create"}, R"(required flag(s) "allowed-entity", "policy-name" not set)"},
      {{"po", "create", "-p", "ops"}, "unknown shorthand flag: 'p' in -p"},
      {{"policy", "describe", "ops"}, R"(unknown command "ops" for "tavori-cli policy describe")"},
      {{"po", "del", "ops"}, R"(unknown command "ops" for "tavori-cli policy delete")"},
      {{"repo", "sync"}, "accepts 1 arg(s), received 0"},
      {{"repo", "sync", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"secret", "create", "-n", "db"}, R"(required flag(s) "secret-value" not set)"},
      {{"secret", "create", "-n", "db", "-v"}, "flag needs an argument: 'v' in -v"},
      {{"secret", "delete", "db"}, R"(required flag(s) "secret-name" not set)"},
      {{"sec", "desc", "db"}, R"(unknown command "db" for "tavori-cli secret describe")"},
      {{"secret", "describe"}, R"(required flag(s) "secret-name" not set)"},
  };
  // A platform that would answer is running, so a request sent by mistake would be recorded and
  // counted below, not lost.
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"done"})"));
  for (const Case& c : cases) {
    // The usage block of the command, as its help shows it.
    std::vector<std::string> helpArgs(c.args.begin(), c.args.begin() + 2);
    // The first two words must be the group and the command, as in every case above: "as rm a b"
    // asks for the help of "as rm". A case with fewer words would read past its end.
    helpArgs.push_back("--help");
    std::string help = runCli(helpArgs, env()).out;
    // Stops here because the next line cuts the text at this position, and cutting at npos would
    // throw.
    ASSERT_NE(help.find("Usage:"), std::string::npos) << commandLine(helpArgs);
    // The description above "Usage:" belongs to help alone; an error shows the part from there on.
    // Taking it from the real help keeps this test free of a second copy.
    std::string usage = help.substr(help.find("Usage:"));

    expectRun(c.args, env(), "", dispatchError(c.error, usage), 1);
  }
  // Checked after the loop, so one count covers all the cases.
  EXPECT_EQ(platform.requests().size(), 0u);
}

// Input is parsed before the identity is read: a user who never signed in and passes broken JSON
// hears about the JSON. Once the input is good, the missing auth file is reported, and then a
// token without an email. The columns count from 1: in {"a":} the closing brace is the 6th
// character.
TEST_F(CommandsTest, InputAndIdentityAreCheckedBeforeAnythingIsSent) {
  TempHome neverSignedIn;
  TempHome credsOnly;
  // Only the credentials are put in this home and no auth file, so the failure is about the user's
  // token.
  credsOnly.installCreds();
  TempHome noEmail;
  noEmail.installCreds();
  // The token can be read and names the organization; what it lacks is the email that running an
  // action and syncing a repo have to send.
  noEmail.writeAuthFile(tokenWithClaims(R"({"organization_name":"acme"})"));
  const std::vector<std::string> execute = {"action", "execute", "-s", "t", "-a", "a"};
  // Works on a copy of the shared arguments, so a case's input does not leak into the next one.
  auto withInput = [&](const std::string& input) {
    std::vector<std::string> args = execute;
    args.insert(args.end(), {"-j", input});
    return args;
  };
  const std::string noAuth = "Error: auth file not found. please authenticate\n";
  struct Case {
    // A reference, so the homes must outlive the table; they do, being declared before it and
    // destroyed after it.
    const TempHome& home;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {neverSignedIn, execute, "Error: unexpected end of JSON input\n"},
      {home_, execute, "Error: unexpected end of JSON input\n"},
      {neverSignedIn, withInput("{\"a\":"), "Error: unexpected end of JSON input\n"},
      {neverSignedIn, withInput(R"({"a":})"),
       "Error: parse error at line 1, column 6: syntax error while parsing value - unexpected "
       "'}'; expected '[', '{', or a literal\n"},
      {neverSignedIn, withInput("1 2"),
       "Error: parse error at line 1, column 3: syntax error while parsing value - unexpected "
       "number literal; expected end of input\n"},
      {neverSignedIn, withInput("[1e400]"), "Error: number overflow parsing '1e400'\n"},
      {neverSignedIn, withInput(std::string(50000, '[') + std::string(50000, ']')),
       "Error: exceeded max depth\n"},
      {credsOnly, withInput("{}"), noAuth},
      {credsOnly, {"repo", "sync", "git@host:r.git"}, noAuth},
      {noEmail, withInput("{}"), "Error: the token has no \"email\" claim\n"},
      {noEmail, {"repo", "sync", "r"}, "Error: the token has no \"email\" claim\n"},
  };
  DevPlatform platform = startPlatform(okReply(R"({"response":{}})"));
  // Each home is paired with the shared server, so a command that skipped its check would find the
  // platform and send.
  for (const Case& c : cases) expectRun(c.args, CliEnv(c.home, *server_), "", c.err, 1);
  EXPECT_EQ(platform.requests().size(), 0u);

  // The argument count is checked before the identity is read.
  CliResult noArgument = runCli({"repo", "sync"}, CliEnv(neverSignedIn, *server_));
  // This home has no auth file, so reading the identity first would have given the authentication
  // error instead.
  EXPECT_EQ(noArgument.status, 1);
  // Only the start is compared, as the usage text follows the message.
  EXPECT_TRUE(noArgument.err.starts_with("Error: accepts 1 arg(s), received 0\n"))
      << noArgument.err;
}

// A HOME where ~/.tavori cannot be made: what stopped it is said, not that the files are missing.
TEST_F(CommandsTest, AHomeWhereTheStateDirectoryCannotBeMadeSaysWhy) {
  // Kept until the end of the test, since the home below lies inside it.
  TempDir files;
  // "plain" is a regular file, so no directory can be made beneath it. Unlike a directory without
  // write permission, this also stops a process running as root.
  std::filesystem::path home = files.write("plain", "x") / "home";
  // The path in the message is the state directory itself, so the user can see which directory
  // could not be made. The two commands differ in what comes before it: "secret list" meets the
  // problem while fetching the nats token file, "repo sync" before that, and so without the extra
  // words.
  const std::string mkdir = "mkdir " + (home / ".tavori").string() + ": not a directory";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"secret", "list"}, "Error: error getting nats token file: " + mkdir + "\n"},
      {{"repo", "sync", "r"}, "Error: " + mkdir + "\n"},
  };
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"ok"})"));
  // The override comes after the normal environment is built, so HOME is all that differs from a
  // working run.
  for (const Case& c : cases) expectRun(c.args, env().set("HOME", home.string()), "", c.err, 1);
  EXPECT_EQ(platform.requests().size(), 0u);
}

// One command runs twice, first with the debug echo and an answer, then with nobody answering,
// because the request text is shown to the user in both.
TEST_F(CommandsTest, SecretValueTravelsOnlyInTheRequest) {
  const std::vector<std::string> create = {"secret", "create", "-n", "db", "-v", "hunter2"};
  {
    // The inner block ends the platform's life before the second run, which needs the subject to
    // have no listener.
    DevPlatform platform =
        startPlatform(okReply(R"({"type":"dict","response":{"name":"db"},"error":"stored"})"));
    CliResult run = runCli(create, env().set("TAVORI_DEBUG", "1"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The echo of the request is the first line of output; the reply and what is printed from it
    // come after.
    std::string echoed = run.out.substr(0, run.out.find('\n'));
    EXPECT_NE(echoed.find(R"("secret-name":"db")"), std::string::npos) << echoed;
    // Searches the whole output, not just the echoed line, so the value may not turn up in a later
    // line either.
    EXPECT_EQ(run.out.find("hunter2"), std::string::npos) << run.out;
    // The reply's "error" is a notice printed before the dict's row, and the status stays 0.
    EXPECT_TRUE(run.out.ends_with("stored\nname  db\n")) << run.out;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(platform.requests().size(), 1u);
    // Masking must work on a copy: the request that arrived still holds the real value.
    EXPECT_EQ(platform.requests()[0],
              userRequest("secret", "create", R"({"secret-name":"db","secret-value":"hunter2"})"));
  }
  // Nobody answers: the request quoted in the error shows the value masked.
  CliResult unanswered = runCli(create, env());
  EXPECT_EQ(unanswered.status, 1);
  EXPECT_EQ(unanswered.out, "");
  // The request has parts this test does not pin, so the message is checked at its start, at the
  // secret's name and at its end.
  EXPECT_TRUE(unanswered.err.starts_with(R"(Error: error sending request [{"workflow_id":)"))
      << unanswered.err;
  EXPECT_NE(unanswered.err.find(R"("secret-name":"db")"), std::string::npos) << unanswered.err;
  EXPECT_TRUE(unanswered.err.ends_with("]: nats: no responders available for request\n"))
      << unanswered.err;
  // Without this the checks above would also pass on a message that quoted the value in full.
  EXPECT_EQ(unanswered.err.find("hunter2"), std::string::npos) << unanswered.err;
}

// An integration's configuration holds its credentials: the echo and the send error mask it too.
TEST_F(CommandsTest, IntegrationConfigTravelsOnlyInTheRequest) {
  const std::vector<std::string> enable = {"integration", "enable", "-n",
                                           "slack",       "-c",     R"({"api_key":"hunter2"})"};
  {
    DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"enabled"})"));
    CliResult run = runCli(enable, env().set("TAVORI_DEBUG", "1"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole configuration is replaced, not just the values inside it, since to the program it
    // is one text of any form.
    EXPECT_NE(run.out.find(R"("integration-config":"[masked]")"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("hunter2"), std::string::npos) << run.out;
    ASSERT_EQ(platform.requests().size(), 1u);
    // The configuration is a JSON string holding JSON, so its inner quotes arrive with a
    // backslash. The raw string keeps those backslashes as they are on the wire.
    EXPECT_NE(
        platform.requests()[0].payload.find(R"("integration-config":"{\"api_key\":\"hunter2\"}")"),
        std::string::npos)
        << platform.requests()[0].payload;
  }
  // The platform is gone with the block above, so the send fails and the error quotes the request.
  CliResult unanswered = runCli(enable, env());
  EXPECT_EQ(unanswered.status, 1);
  EXPECT_NE(unanswered.err.find(R"("integration-config":"[masked]")"), std::string::npos)
      << unanswered.err;
  EXPECT_EQ(unanswered.err.find("hunter2"), std::string::npos) << unanswered.err;
}

// "-v -" reads the value from standard input: it never shows in the process list or a shell's
// history. One line end closes it; every other byte is the value's own.
TEST_F(CommandsTest, SecretValueDashIsReadFromStandardInput) {
  using namespace std::string_literals;
  struct Case {
    std::string input;
    std::string value;  // as JSON text on the wire, without its quotes
  } cases[] = {
      {"hunter2\n", "hunter2"},
      {"hunter2\r\n", "hunter2"},
      {"hunter2", "hunter2"},
      {"line one\nline two\n\n", R"(line one\nline two\n)"},
      {"two\r\n\r\n", R"(two\r\n)"},
      {"\x01\tq\"uo\\te\x7f\xc3\xa9 \0end"s, R"(\u0001\tq\"uo\\te)"
                                             "\x7f\xc3\xa9"
                                             R"( \u0000end)"},
      {"-\n", "-"},
  };
  TempDir inputs;
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"stored"})"));
  // The platform serves all the cases and keeps every request, so the expected count grows by one
  // for each run.
  size_t sent = 0;
  for (const Case& c : cases) {
    std::filesystem::path input = inputs.write("value", c.input);
    CliEnv debug = env();
    debug.set("TAVORI_DEBUG", "1");
    // The shell opens the file as standard input and exec hands it to the program. The path stands
    // in single quotes inside the script, so it must not contain one itself.
    Result<ProcessResult> run =
        runProcess({"/bin/sh",
                    {"-c", "exec \"$0\" \"$@\" <'" + input.string() + "'", TAVORI_CLI_BINARY,
                     "secret", "create", "-n", "db", "-v", "-"},
                    debug.vars()},
                   kCliTimeout);
    ASSERT_TRUE(run.has_value()) << run.error().message;
    EXPECT_EQ(run->status, 0) << c.input << "\n" << run->err;
    // The echo shows the request with the value masked, then the reply.
    std::string echoed = run->out.substr(0, run->out.find('\n'));
    EXPECT_NE(echoed.find(R"("secret-name":"db","secret-value":"[masked]")"), std::string::npos)
        << echoed;
    // The newline in front makes sure the reply's text stands on a line of its own, after the
    // echo.
    EXPECT_TRUE(run->out.ends_with("\nstored\n")) << run->out;
    std::vector<RecordedRequest> requests = platform.requests();
    // Stops the test if nothing arrived: the next check takes the last request, and an empty list
    // has none.
    ASSERT_EQ(requests.size(), ++sent) << c.input;
    EXPECT_EQ(requests.back(),
              userRequest("secret", "create",
                          R"({"secret-name":"db","secret-value":")" + c.value + "\"}"))
        << c.input;
  }
}

// Nothing to send is refused before connecting: an empty standard input (a mistyped pipe, a
// variable that was never set) would store an empty secret.
TEST_F(CommandsTest, SecretValueThatCannotBeReadSendsNothing) {
  TempDir inputs;
  struct Case {
    // A piece of shell text, pasted into the script and parsed there, so a path in it brings its
    // own quotes.
    std::string redirect;
    std::string err;
  } cases[] = {
      // A directory opens for reading, but reading it fails.
      {"</", "Error: error reading the secret value: read standard input: is a directory\n"},
      {"</dev/null", "Error: no secret value on standard input\n"},
      {"<'" + inputs.write("newline", "\n").string() + "'",
       "Error: no secret value on standard input\n"},
      {"<'" + inputs.write("crlf", "\r\n").string() + "'",
       "Error: no secret value on standard input\n"},
  };
  // Would accept the secret if asked, so the zero below shows that the program itself held back.
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"stored"})"));
  for (const Case& c : cases) {
    // Here the redirection is part of the script, while the command's words still follow as
    // separate arguments.
    Result<ProcessResult> run =
        runProcess({"/bin/sh",
                    {"-c", "exec \"$0\" \"$@\" " + c.redirect, TAVORI_CLI_BINARY, "secret",
                     "create", "-n", "db", "-v", "-"},
                    env().vars()},
                   kCliTimeout);
    ASSERT_TRUE(run.has_value()) << run.error().message;
    EXPECT_EQ(run->out, "") << c.redirect;
    EXPECT_EQ(run->err, c.err) << c.redirect;
    EXPECT_EQ(run->status, 1) << c.redirect;
  }
  // Has to come before the next run, which does send a request and raises the count to one.
  EXPECT_EQ(platform.requests().size(), 0u);
  // Typed on the command line, an empty value is the user's own and is sent as typed.
  CliResult typed = runCli({"secret", "create", "-n", "db", "-v", ""}, env());
  // Same empty value, opposite outcome: what counts is where it came from. From standard input it
  // is refused, typed as an argument it is stored.
  EXPECT_EQ(typed.status, 0) << typed.err;
  ASSERT_EQ(platform.requests().size(), 1u);
  EXPECT_EQ(platform.requests()[0],
            userRequest("secret", "create", R"({"secret-name":"db","secret-value":""})"));
}

}  // namespace
}  // namespace tavori::rig
