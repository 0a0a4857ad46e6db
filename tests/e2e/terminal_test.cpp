// At a terminal, and only there: a secret typed with its echo off, and the sign-in page opened
// in the user's browser. Run on a pseudo-terminal, as a person runs the client; through pipes
// the same commands do neither.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "commands_fixture.h"
#include "pty_session.h"
#include "screen_emulator.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::chrono::seconds kScreenLimit{20};

class TerminalTest : public CommandsTest {
 protected:
  PtySession startOnTerminal(const std::vector<std::string>& args, const CliEnv& env,
                             unsigned short columns = 120) {
    Result<PtySession> session = PtySession::start({TAVORI_CLI_BINARY, args, env.vars()}, columns);
    if (!session) throw std::runtime_error(session.error().message);
    return std::move(*session);
  }

  // `script` run by sh at the terminal, the client's path as its $0 and `args` after it.
  PtySession startShellOnTerminal(const std::string& script, std::vector<std::string> args,
                                  const CliEnv& env, unsigned short columns) {
    args.insert(args.begin(), {"-c", script, TAVORI_CLI_BINARY});
    Result<PtySession> session = PtySession::start({"sh", args, env.vars()}, columns);
    if (!session) throw std::runtime_error(session.error().message);
    return std::move(*session);
  }

  // A "browser" that writes the address it was given to a file.
  fs::path recordingBrowser() {
    return files_.write("browser", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n",
                        fs::perms(0755));
  }

  TempDir files_;
};

TEST_F(TerminalTest, ASecretTypedAtTheTerminalIsNeverShown) {
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"stored"})"));
  PtySession session = startOnTerminal({"secret", "create", "-n", "db", "-v", "-"}, env());
  ASSERT_TRUE(session.waitFor("Secret value: ", kScreenLimit)) << session.screen();
  session.type("hunter2\r");
  EXPECT_EQ(session.finish(kCliTimeout), 0) << session.screen();
  EXPECT_EQ(session.screen().find("hunter2"), std::string::npos) << session.screen();
  EXPECT_NE(session.screen().find("stored"), std::string::npos) << session.screen();
  EXPECT_EQ(platform.requests(),
            (std::vector<RecordedRequest>{userRequest(
                "secret", "create", R"({"secret-name":"db","secret-value":"hunter2"})")}));
}

TEST_F(TerminalTest, CtrlCAtTheSecretPromptSendsNothing) {
  DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"stored"})"));
  PtySession session = startOnTerminal({"secret", "create", "-n", "db", "-v", "-"}, env());
  ASSERT_TRUE(session.waitFor("Secret value: ", kScreenLimit)) << session.screen();
  session.type("hunt\x03");
  EXPECT_EQ(session.finish(kCliTimeout), 128 + SIGINT) << session.screen();
  EXPECT_EQ(session.screen().find("hunt"), std::string::npos) << session.screen();
  EXPECT_EQ(platform.requests().size(), 0u);
}

// Lines pasted at once at the secret's prompt are refused before anything is sent, and none of
// them is left on the terminal for the shell to read and run: here `cat`, in the shell's place
// after the client, shows whatever the terminal still holds. The echo is back on afterwards.
TEST_F(TerminalTest, LinesPastedAtTheSecretPromptAreRefusedAndNeverReachTheShell) {
  struct Case {
    std::string what;
    std::string paste;  // typed in one write, as a terminal passes a paste on
  } cases[] = {
      {"three lines", "KEYLINE-ONE\recho LEAKED-SECOND-LINE\rKEYLINE-THREE\r"},
      {"the last without its end", "KEYLINE-ONE\recho LEAKED-SECOND-LINE"},
  };
  constexpr unsigned short kWide = 200;  // the error's line unwrapped
  const std::string shell =
      "\"$0\" \"$@\"; echo \"status $?\"; stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e -echo;"
      " echo 'the shell reads:'; exec cat";
  for (const Case& c : cases) {
    DevPlatform platform = startPlatform(okReply(R"({"type":"string","response":"stored"})"));
    PtySession session =
        startShellOnTerminal(shell, {"secret", "create", "-n", "pasted", "-v", "-"}, env(), kWide);
    ASSERT_TRUE(session.waitFor("Secret value: ", kScreenLimit)) << c.what << session.screen();
    session.type(c.paste);
    ASSERT_TRUE(session.waitFor("the shell reads:", kScreenLimit)) << c.what << session.screen();
    session.type("\x04\x04");  // ends cat: a line left without its end first, if there is one
    EXPECT_EQ(session.finish(kCliTimeout), 0) << c.what << session.screen();

    EXPECT_EQ(emulateScreen(session.screen(), kWide),
              "Secret value:\n"
              "Error: a secret value of more than one line cannot be typed at the prompt; give it "
              "on standard input from a file or a pipe: tavori-cli secret create -n NAME -v - < "
              "FILE\n"
              "status 1\n"
              "echo\n"
              "the shell reads:\n")
        << c.what << session.screen();
    EXPECT_EQ(platform.requests().size(), 0u) << c.what;
  }
}

// The page is opened only once the sign-in has waited about a second: a platform that approves
// sign-ins at once has delivered the token by then, and a tab would only say so.
TEST_F(TerminalTest, TheSignInPageOpensInTheBrowserOnlyAtATerminalForASignInThatWaits) {
  constexpr int64_t kWaits = 4000;  // ms before the token comes, as a person signing in takes
  fs::path creds = fixturePath("client.creds");
  fs::path browser = recordingBrowser();
  fs::path opened = browser.string() + ".opened";
  struct Case {
    std::string what;
    bool terminal;
    std::map<std::string, std::string> vars;
    int64_t tokenAfterMs;
    bool opens;
  } cases[] = {
      {"at a terminal", true, {{"BROWSER", browser.string()}}, kWaits, true},
      {"signed in at once", true, {{"BROWSER", browser.string()}}, 0, false},
      {"turned off",
       true,
       {{"BROWSER", browser.string()}, {"TAVORI_NO_BROWSER", "1"}},
       kWaits,
       false},
      {"through a pipe", false, {{"BROWSER", browser.string()}, {"DISPLAY", ":0"}}, kWaits, false},
      {"no browser, no display", true, {}, kWaits, false},
  };
  for (const Case& c : cases) {
    fs::remove(opened);
    DevPlatform platform = startScripted(signInScript(kToken, c.tokenAfterMs));
    CliEnv caseEnv = env();
    for (const auto& [name, value] : c.vars) caseEnv.set(name, value);
    std::string printed;
    if (c.terminal) {
      PtySession session = startOnTerminal({"auth", "-t", creds.string()}, caseEnv);
      EXPECT_EQ(session.finish(kCliTimeout), 0) << c.what << session.screen();
      printed = session.screen();
    } else {
      CliResult run = runCli({"auth", "-t", creds.string()}, caseEnv);
      EXPECT_EQ(run.status, 0) << c.what << run.err;
      printed = run.out;
    }
    // The address is printed either way, for a browser elsewhere.
    EXPECT_NE(printed.find("Please visit " + kSignInUrl + " to authenticate"), std::string::npos)
        << c.what << printed;
    if (c.opens) {
      for (int i = 0; i < 100 && !fs::exists(opened); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(readFile(opened), kSignInUrl) << c.what;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(fs::exists(opened)) << c.what;
    }
  }
}

// The screen as text: colour escapes dropped, and the terminal's line ends read as "\n".
std::string plain(const std::string& screen) {
  std::string text = std::regex_replace(screen, std::regex("\x1b\\[[0-9;]*m"), "");
  return std::regex_replace(text, std::regex("\r\n"), "\n");
}

bool coloured(const std::string& text) { return text.find("\x1b[") != std::string::npos; }

// Colour only where a person watches, never changing a word or an alignment: with the escapes
// dropped, a terminal shows exactly what a pipe gets.
TEST_F(TerminalTest, ColourOnTerminalsOnlyAndNeverAnotherByte) {
  const std::string table =
      R"({"type":"columns","fields":["name","created_by"],"response":[{"name":"db","created_by":"ann"}]})";
  const std::string run =
      R"({"response":{"success":true,"execution_result":{"workflow_name":"d","variables":{}}}})";
  struct Case {
    std::vector<std::string> args;
    std::string reply;
    std::string colour;  // the escape that must show on a terminal
  } cases[] = {
      {{"secret", "list"}, okReply(table), "\x1b[1mname"},
      {{"workflow", "execute", "-n", "d"}, okReply(run), "\x1b[32m[SUCCESS]\x1b[0m"},
      {{"policy", "list"},
       R"({"success":false,"error":"denied"})",
       "\x1b[31mError:\x1b[0m \x1b[31mtavori Error:\x1b[0m denied"},
  };
  for (const Case& c : cases) {
    DevPlatform platform = startPlatform(c.reply);
    CliResult piped = runCli(c.args, env());
    ASSERT_FALSE(coloured(piped.out + piped.err)) << piped.out << piped.err;
    std::string pipedText = piped.out + piped.err;

    PtySession terminal = startOnTerminal(c.args, env());
    EXPECT_EQ(terminal.finish(kCliTimeout), piped.status);
    EXPECT_NE(terminal.screen().find(c.colour), std::string::npos) << terminal.screen();
    EXPECT_EQ(plain(terminal.screen()), pipedText);

    for (auto [name, value] : {std::pair{"NO_COLOR", "1"}, std::pair{"TERM", "dumb"}}) {
      PtySession off = startOnTerminal(c.args, env().set(name, value));
      off.finish(kCliTimeout);
      EXPECT_FALSE(coloured(off.screen())) << name << ": " << off.screen();
    }
    CliResult forced = runCli(c.args, env().set("CLICOLOR_FORCE", "1"));
    EXPECT_NE((forced.out + forced.err).find(c.colour), std::string::npos) << forced.out;
    EXPECT_EQ(plain(forced.out + forced.err), pipedText);
    // NO_COLOR wins over the force.
    CliResult both = runCli(c.args, env().set("CLICOLOR_FORCE", "1").set("NO_COLOR", "1"));
    EXPECT_EQ(both.out + both.err, pipedText);
  }
}

// What the terminal finally shows: each erased line ("\r" then clear to its end) gone.
std::string finalScreen(const std::string& screen) {
  std::string shown;
  size_t at = 0;
  for (size_t erase; (erase = screen.find("\r\x1b[K", at)) != std::string::npos; at = erase + 4) {
    shown += screen.substr(at, erase - at);
    shown.erase(shown.rfind('\n') == std::string::npos ? 0 : shown.rfind('\n') + 1);
  }
  return plain(shown + screen.substr(at));
}

// A slow platform shows a line that says what is awaited; it is gone, completely, before the
// answer or the error is printed.
TEST_F(TerminalTest, ASlowPlatformShowsWhatIsAwaitedThenOnlyTheAnswer) {
  struct Case {
    std::vector<std::string> args;
    std::string reply;
    std::string awaited;
  } cases[] = {
      {{"secret", "list"},
       okReply(R"({"type":"string","response":"ok"})"),
       "waiting for the platform (secret list)…"},
      {{"wf", "ls"},
       R"({"success":false,"error":"denied"})",
       "waiting for the platform (workflow list)…"},
  };
  for (const Case& c : cases) {
    DevPlatform platform = startScripted(script({json{{"reply", c.reply}, {"delay_ms", 1500}}}));
    CliResult piped = runCli(c.args, env());
    EXPECT_EQ(piped.out.find("waiting"), std::string::npos);
    EXPECT_EQ(piped.err.find("waiting"), std::string::npos);

    PtySession terminal = startOnTerminal(c.args, env());
    EXPECT_EQ(terminal.finish(kCliTimeout), piped.status);
    EXPECT_NE(terminal.screen().find(c.awaited), std::string::npos) << terminal.screen();
    EXPECT_EQ(finalScreen(terminal.screen()), piped.out + piped.err) << terminal.screen();
    // A fast answer shows nothing at all.
    DevPlatform fast = startPlatform(okReply(R"({"type":"string","response":"ok"})"));
    PtySession quick = startOnTerminal({"secret", "list"}, env());
    quick.finish(kCliTimeout);
    EXPECT_EQ(quick.screen().find("waiting"), std::string::npos) << quick.screen();
    // TERM=dumb shows none either.
    PtySession dumb = startOnTerminal(c.args, env().set("TERM", "dumb"));
    dumb.finish(kCliTimeout);
    EXPECT_EQ(dumb.screen().find("waiting"), std::string::npos) << dumb.screen();
  }
}

// The waiting line leaves no trace, once the terminal has applied its escapes: what is printed
// while it is shown ends it first (the platform's message that comes with a slow reply, the
// debug echo of the reply), and on a terminal too narrow for it, it is cut, never wrapped. What
// is left is exactly what a pipe gets.
TEST_F(TerminalTest, TheWaitingLineLeavesOnlyWhatAPipeGets) {
  struct Case {
    std::string what;
    std::string reply;
    std::map<std::string, std::string> vars;
    unsigned short columns;
  } cases[] = {
      {"the platform's message",
       okReply(R"({"type":"string","response":"ok","error":"the platform's message"})"),
       {},
       120},
      {"the debug echo",
       okReply(R"({"type":"string","response":"ok"})"),
       {{"TAVORI_DEBUG", "1"}},
       120},
      {"30 columns", okReply(R"({"type":"string","response":"ok"})"), {}, 30},
  };
  for (const Case& c : cases) {
    DevPlatform platform = startScripted(script({json{{"reply", c.reply}, {"delay_ms", 1500}}}));
    CliEnv caseEnv = env();
    for (const auto& [name, value] : c.vars) caseEnv.set(name, value);
    CliResult piped = runCli({"secret", "list"}, caseEnv);
    ASSERT_EQ(piped.status, 0) << c.what << piped.err;
    std::string pipedOnTerminal =
        std::regex_replace(piped.out + piped.err, std::regex("\n"), "\r\n");

    PtySession terminal = startOnTerminal({"secret", "list"}, caseEnv, c.columns);
    EXPECT_EQ(terminal.finish(kCliTimeout), 0) << c.what << terminal.screen();
    EXPECT_NE(terminal.screen().find("⠋ waiting for the pl"), std::string::npos)
        << c.what << ": the line was never shown\n"
        << terminal.screen();
    EXPECT_EQ(emulateScreen(terminal.screen(), c.columns),
              emulateScreen(pipedOnTerminal, c.columns))
        << c.what << terminal.screen();
  }
}

// Ctrl-C while the platform is awaited ends the command at once and leaves a clean line.
TEST_F(TerminalTest, CtrlCWhileWaitingErasesTheLine) {
  DevPlatform platform = startScripted(script({json{{"no_reply", true}}}));
  PtySession terminal = startOnTerminal({"secret", "list"}, env());
  ASSERT_TRUE(terminal.waitFor("waiting for the platform (secret list)…", kScreenLimit))
      << terminal.screen();
  terminal.type("\x03");
  EXPECT_EQ(terminal.finish(std::chrono::seconds(10)), 128 + SIGINT);
  EXPECT_EQ(finalScreen(terminal.screen()).find("waiting"), std::string::npos) << terminal.screen();
}

// The sign-in wait shows the time left.
TEST_F(TerminalTest, TheSignInWaitShowsTheTimeLeft) {
  DevPlatform platform = startScripted(script({reply(signInUrlReply())}));
  PtySession terminal =
      startOnTerminal({"auth", "-t", fixturePath("client.creds").string()}, env());
  EXPECT_TRUE(terminal.waitFor("waiting for sign-in in the browser… 1:5", kScreenLimit))
      << terminal.screen();
  terminal.type("\x03");
  EXPECT_EQ(terminal.finish(std::chrono::seconds(10)), 128 + SIGINT);
  EXPECT_TRUE(finalScreen(terminal.screen()).ends_with("to authenticate\n")) << terminal.screen();
  // The sign-in's own cleanup ran too: only the identity the user had is left.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home_.tavoriDir())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"auth_file", "token_file"}));
}

}  // namespace
}  // namespace tavori::rig
