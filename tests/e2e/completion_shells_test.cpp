// Shell completion in real shells: the script that `tavori-cli completion <shell>` (or
// `tavori-local completion <shell>`) prints is loaded into bash, zsh and fish, and the shell is
// asked to complete partly typed lines. Each shell runs as a subprocess with a time limit and a
// clean environment (PATH leads to the built binaries, HOME is a temporary directory).
//
// How each shell is driven:
// - bash: an interactive bash (--norc --noprofile -i) on a pseudo-terminal that zsh's zpty
//   module provides, once with bash-completion loaded and once without. The harness wraps the
//   function that `complete -p <program>` names so that it also prints what it hands readline
//   (COMPREPLY), then the keys "<line><Tab><C-x C-l>" are typed; C-x C-l is bound (bind -x) to
//   print READLINE_LINE. Readline splits the words and completes file names itself (-o default),
//   so when the function offers nothing, the line after Tab shows what bash completed.
// - zsh: an interactive `zsh -f -i` on a zpty pseudo-terminal with compinit; a compadd function
//   reports each match added to the list (builtin compadd -O) before adding it, and a
//   comppostfuncs hook marks the end of the completion; then "<line><Tab>" is typed.
// - fish: `fish --no-config -c 'source <script>; complete -C <line>'`, which prints one
//   candidate per line ("name<TAB>description").
// The markers (<candidate>, <line>, <done>) come from harness files that the shells source, so
// the terminal's echo of the typed text never holds one. The zpty driver reads until <done>
// (bounded by the process time limit) and ends the inner shell with `zpty -d`.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "local_platform_rig.h"
#include "or_throw.h"
#include "process.h"
#include "shared_server_test.h"
#include "temp_files.h"

namespace tavori::rig {
namespace {

constexpr auto kShellTimeout = std::chrono::seconds(30);
constexpr std::string_view kBashCompletion = "/usr/share/bash-completion/bash_completion";

// Types the harness line in an interactive shell on a pseudo-terminal, then the keys; prints
// what the terminal showed once a <done> marker appeared.
constexpr std::string_view kPtyDriver = R"sh(# $1: shell command, $2: first line to type, $3: keys
zmodload zsh/zpty || exit 3
zpty harness "$1" || exit 3
zpty -w harness "$2"
zpty -w -n harness "$3"
typeset screen
zpty -r harness screen '*<done>*' || exit 4
zpty -d harness
print -r -- "$screen"
)sh";

constexpr std::string_view kBashHarness = R"sh(PS1='' PS2=''
bind 'set bell-style none'
__harness_loaded() {
  if [[ $HARNESS_MODE == with-bash-completion ]]; then
    source /usr/share/bash-completion/bash_completion || return
  fi
  source "$HARNESS_SCRIPT" || return
  local registration
  registration=$(complete -p "$HARNESS_PROGRAM") || return
  [[ $registration =~ \ -F\ ([^ ]+) ]] || return
  local function=${BASH_REMATCH[1]}
  eval "$(declare -f "$function" | sed '1s/.*/__harness_inner ()/')"
  eval "$function() {
    __harness_inner \"\$@\"
    local status=\$?
    printf '\n<candidate>%s</candidate>' \"\${COMPREPLY[@]}\"
    return \$status
  }"
}
__harness_loaded || printf '\n<setup-failed>\n<done>\n'
bind -x '"\C-x\C-l": printf "\n<line>%s</line>\n<done>\n" "$READLINE_LINE"'
)sh";

constexpr std::string_view kZshHarness = R"sh(PS1='' PS2='' RPS1=''
unsetopt beep
__harness_loaded() {
  autoload -U compinit && compinit -u -D || return
  source "$HARNESS_SCRIPT" || return
}
__harness_loaded || print -rn -- $'\n<setup-failed>\n<done>\n'
# Queries that only ask (-O, -A, -D) pass through; everything added is reported first.
compadd() {
  if (( ${@[(I)-[ODA]]} )); then
    builtin compadd "$@"
    return
  fi
  local -a found
  local match
  builtin compadd -O found "$@"
  for match in "${found[@]}"; do print -rn -- $'\n'"<candidate>$match</candidate>"; done
  builtin compadd "$@"
}
__harness_done() { print -rn -- $'\n<done>\n'; }
comppostfuncs=(__harness_done)
)sh";

enum class Shell { Bash, BashWithoutBashCompletion, Zsh, Fish };

std::string_view shellName(Shell shell) {
  return shell == Shell::Zsh ? "zsh" : shell == Shell::Fish ? "fish" : "bash";
}

// What a shell offered for one line.
struct Offer {
  std::set<std::string> names;  // file names reduced to their last component
  std::string line;             // bash only: the line after Tab
};

// Every text between `open` and `close`.
std::vector<std::string> marked(const std::string& text, std::string_view open,
                                std::string_view close) {
  std::vector<std::string> found;
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at, end - at));
  }
  return found;
}

// A candidate's name: without bash's "  (description)" or fish's "<TAB>description", the
// "--flag=" that zsh and fish keep, and a path reduced to its last component.
std::string nameOf(std::string candidate) {
  candidate = candidate.substr(0, candidate.find_first_of(" \t"));
  if (candidate.starts_with("-")) candidate = candidate.substr(candidate.find('=') + 1);
  size_t slash = candidate.rfind('/');
  return slash == std::string::npos ? candidate : candidate.substr(slash + 1);
}

class ShellRun {
 public:
  // The completion of the built `program`; `extra` adds to the environment or replaces its
  // entries (HOME, NATS_URL ...).
  explicit ShellRun(Shell shell, const Environment& extra = {},
                    const std::filesystem::path& program = TAVORI_CLI_BINARY)
      : shell_(shell), program_(program.filename().string()) {
    std::string bin = program.parent_path().string();
    env_ = {{"PATH", bin + ":/usr/bin:/bin"}, {"HOME", home_.path().string()}, {"TERM", "dumb"}};
    for (const auto& [name, value] : extra) env_[name] = value;
    Result<ProcessResult> printed = runProcess(
        {program.string(), {"completion", std::string(shellName(shell))}, env_}, kShellTimeout);
    if (!printed || printed->status != 0) {
      ADD_FAILURE() << program_ << " completion " << shellName(shell) << " failed";
      return;
    }
    script_ = work_.write("completion-script", printed->out);
    harness_ = work_.write("harness", shell == Shell::Zsh ? kZshHarness : kBashHarness);
    driver_ = work_.write("pty-driver.zsh", kPtyDriver);
  }

  Offer complete(const std::string& line) const {
    Offer offer;
    Result<ProcessResult> run = runProcess(command(line), kShellTimeout);
    if (!run) {
      ADD_FAILURE() << run.error().message;
      return offer;
    }
    EXPECT_EQ(run->status, 0) << run->out << run->err;
    EXPECT_FALSE(run->timedOut);
    EXPECT_EQ(run->err, "");
    if (shell_ == Shell::Fish) {
      size_t start = 0;
      for (size_t end; (end = run->out.find('\n', start)) != std::string::npos; start = end + 1) {
        offer.names.insert(nameOf(run->out.substr(start, end - start)));
      }
      return offer;
    }
    EXPECT_EQ(run->out.find("<setup-failed>"), std::string::npos) << run->out;
    for (const std::string& candidate : marked(run->out, "<candidate>", "</candidate>")) {
      if (!candidate.empty()) offer.names.insert(nameOf(candidate));
    }
    if (shell_ == Shell::Zsh) return offer;
    std::vector<std::string> lines = marked(run->out, "<line>", "</line>");
    if (lines.size() != 1) {
      ADD_FAILURE() << "no line after Tab in:\n" << run->out;
      return offer;
    }
    offer.line = lines[0];
    // Nothing from the function: what readline completed by itself is the last word.
    if (offer.names.empty() && offer.line != line) {
      std::string word = offer.line.substr(0, offer.line.find_last_not_of(' ') + 1);
      word = word.substr(word.find_last_of(" =") + 1);
      offer.names.insert(nameOf(word));
    }
    return offer;
  }

 private:
  Command command(const std::string& line) const {
    if (shell_ == Shell::Fish) {
      return {"fish",
              {"--no-config", "-c", "source $argv[1]; and complete -C $argv[2]", script_.string(),
               line},
              env_};
    }
    bool zsh = shell_ == Shell::Zsh;
    std::string mode = shell_ == Shell::Bash ? "with-bash-completion" : "plain";
    std::string load = "HARNESS_MODE=" + mode + " HARNESS_SCRIPT=" + script_.string() +
                       " HARNESS_PROGRAM=" + program_ + "; source " + harness_.string();
    return {"zsh",
            {"-f", driver_.string(), zsh ? "zsh -f -i" : "bash --norc --noprofile -i", load,
             line + (zsh ? "\t" : "\t\x18\x0c")},
            env_};
  }

  Shell shell_;
  std::string program_;
  TempDir home_;
  TempDir work_;
  Environment env_;
  std::filesystem::path script_;
  std::filesystem::path harness_;
  std::filesystem::path driver_;
};

struct Case {
  std::string line;  // "@" stands for a directory holding flow.yaml, notes.txt, credentials.creds
  std::set<std::string> names;
};

// What the shell offers for `line` are `names`; bash completes the word typed with a single
// one, never its description, and leaves the line as it was when there is none.
void expectOffer(Shell shell, const ShellRun& run, const std::string& line,
                 const std::set<std::string>& names) {
  SCOPED_TRACE(line);
  Offer offer = run.complete(line);
  EXPECT_EQ(offer.names, names);
  if (shell != Shell::Bash && shell != Shell::BashWithoutBashCompletion) return;
  if (names.size() == 1) {
    EXPECT_TRUE(offer.line.starts_with(line) && offer.line.ends_with(*names.begin() + " "))
        << offer.line;
  }
  if (names.empty()) {
    EXPECT_EQ(offer.line, line);
  }
}

void checkCompletions(Shell shell) {
  for (const char* program : {"bash", "zsh", "fish"}) {
    ASSERT_TRUE(findExecutable(program)) << program << " is missing: run scripts/install-deps";
  }
  ASSERT_TRUE(std::filesystem::exists(kBashCompletion)) << "bash-completion is missing";
  TempDir files;
  for (const char* name : {"flow.yaml", "notes.txt", "credentials.creds"}) files.write(name, "x\n");
  const Case cases[] = {
      {"tavori-cli wor", {"workflow"}},
      {"tavori-cli workflow ex", {"execute"}},
      {"tavori-cli wf ex", {"execute"}},
      {"tavori-cli po", {"policy"}},
      {"tavori-cli secret create --sec", {"--secret-name", "--secret-value"}},
      {"tavori-cli workflow validate @/fl", {"flow.yaml"}},
      {"tavori-cli auth --token-file @/cr", {"credentials.creds"}},
      {"tavori-cli auth --token-file=@/cr", {"credentials.creds"}},
      // A value that is not a file name: the shell must not fall back to file names.
      {"tavori-cli secret create --secret-name @/fl", {}},
  };
  ShellRun run(shell);
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the completion script could not be made";
  for (const Case& c : cases) {
    std::string line = c.line;
    if (size_t at = line.find('@'); at != std::string::npos) {
      line.replace(at, 1, files.path().string());
    }
    expectOffer(shell, run, line, c.names);
  }
}

// tavori-local's completion comes from its own declaration, as the client's does.
void checkLocalCompletions(Shell shell) {
  const Case cases[] = {
      {"tavori-local st", {"start", "status", "stop"}}, {"tavori-local e", {"env"}},
      {"tavori-local start --re", {"--replicas"}},      {"tavori-local start --fr", {"--fresh"}},
      {"tavori-local --vers", {"--version"}},
  };
  ShellRun run(shell, {}, TAVORI_LOCAL_BINARY);
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the completion script could not be made";
  for (const Case& c : cases) expectOffer(shell, run, c.line, c.names);
}

TEST(CompletionShells, Bash) {
  checkCompletions(Shell::Bash);
  checkLocalCompletions(Shell::Bash);
}
TEST(CompletionShells, BashWithoutBashCompletion) {
  checkCompletions(Shell::BashWithoutBashCompletion);
  checkLocalCompletions(Shell::BashWithoutBashCompletion);
}
TEST(CompletionShells, Zsh) {
  checkCompletions(Shell::Zsh);
  checkLocalCompletions(Shell::Zsh);
}
TEST(CompletionShells, Fish) {
  checkCompletions(Shell::Fish);
  checkLocalCompletions(Shell::Fish);
}

// Signed in to the local platform, Tab offers the names it holds.
class CompletionShellsNamesTest : public UserHomeTest,
                                  public ::testing::WithParamInterface<Shell> {};

TEST_P(CompletionShellsNamesTest, OfferTheLocalPlatformsNames) {
  home_.writeAuthFile(localToken("tavori"));
  TempDir logs;
  Process platform = orThrow(startUntilReady(localPlatformCommand(server_->url(), {"--local"}),
                                             logs.path() / "devplatform.log"));
  const Case cases[] = {
      {"tavori-cli workflow describe ",
       {"deploy-service", "rotate-db-credentials", "open-incident"}},
      {"tavori-cli workflow describe ro", {"rotate-db-credentials"}},
      {"tavori-cli secret delete -n ", {"registry-token", "kubeconfig", "postgres-admin"}},
      {"tavori-cli secret delete --secret-name=k", {"kubeconfig"}},
      {"tavori-cli integration enable -n ", {"slack", "github", "pagerduty", "jira"}},
  };
  ShellRun run(GetParam(), {{"HOME", home_.path().string()}, {"NATS_URL", server_->url()}});
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the completion script could not be made";
  for (const Case& c : cases) expectOffer(GetParam(), run, c.line, c.names);
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionShellsNamesTest,
                         ::testing::Values(Shell::Bash, Shell::BashWithoutBashCompletion,
                                           Shell::Zsh, Shell::Fish),
                         [](const auto& info) {
                           return std::string(info.param == Shell::BashWithoutBashCompletion
                                                  ? "BashWithoutBashCompletion"
                                              : shellName(info.param) == "zsh"  ? "Zsh"
                                              : shellName(info.param) == "fish" ? "Fish"
                                                                                : "Bash");
                         });

}  // namespace
}  // namespace tavori::rig
