/*
 * Turns the tavori-local command line into calls of start, stop and status. localCommandTree puts
 * four subcommands under a root command; each builder returns a spec whose handler keeps its own
 * copy of the LocalEnvironment. A handler checks its flags, makes its one call and prints the
 * result, while TRY_VALUE hands a failure back before anything is printed. The status and env
 * commands both ask status() and take a missing natsUrl to mean that nothing runs.
 */
#include "local_commands.h"

#include <charconv>
#include <string>

#include "version.h"

namespace tavori::devplatform {

namespace {

constexpr int kNotRunning = 3;  // status's answer when nothing runs, as init scripts say it

// A whole number in [low, high]; `what` says what the flag needs.
Result<int> numberFlag(const cli::Command& command, const char* name, int low, int high,
                       const std::string& what) {
  std::string text = TRY_VALUE(command.getString(name));
  int number = 0;
  // from_chars stops at the first character that does not fit, so end has to reach the end of the
  // text: "80x" parses as 80 and is still refused. Empty text, a leading space or plus sign and a
  // number too big for int set the error code, while "-1" parses and fails the range check.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
    // For --port 0 this reads: --port needs a port number (1-65535), not "0".
    return fail("--" + std::string(name) + " needs " + what + ", not \"" + text + "\"");
  }
  return number;
}

// The port and replicas flags are declared as strings because numberFlag parses them in the
// handler, where one message can name the flag, its range and the text that was given.
cli::CommandSpec startCmd(const LocalEnvironment& env) {
  return {
      .use = "start",
      .shortHelp = "Start the local platform and print how to sign the client in",
      .longHelp =
          "Start the local platform: nats-server on 127.0.0.1 and tavori-devplatform on the "
          "shipped catalog, its state kept between starts.\n"
          "The first start makes the NATS identities of this user (an operator, an account, "
          "a user for the client and one for the platform), new random keys kept owner-only "
          "in the state directory; the server trusts exactly them. A running local platform "
          "is stopped first, once every check that could refuse the start has passed.\n"
          "Once a request is answered, it prints the two lines that sign the client in: "
          "the NATS_URL to export, and tavori-cli auth with the client's creds file. "
          "Sign-ins are approved at once: the service is your own, on loopback.\n"
          "With --replicas N (2 or more) the server runs JetStream and N replicas of the "
          "platform share the catalog in its key-value store (in the state directory), each "
          "request answered by one of them. The catalog is carried over between the two: "
          "the last run's store (state.json, or the bucket) holds it.",
      .rule = cli::PositionalRule::None,
      .handler = [env](const cli::Call& call) -> Result<void> {
        // The initialisers run in the order written and TRY_VALUE leaves at the first bad flag, so
        // start is not called, and a running platform is not touched, unless all four values are
        // good.
        StartOptions options{
            .port =
                TRY_VALUE(numberFlag(call.command, "port", 1, 65535, "a port number (1-65535)")),
            .fresh = TRY_VALUE(call.command.getBool("fresh")),
            .signInPage = TRY_VALUE(call.command.getBool("sign-in-page")),
            .replicas = TRY_VALUE(
                numberFlag(call.command, "replicas", 1, kMostReplicas,
                           "a number of replicas (1-" + std::to_string(kMostReplicas) + ")"))};
        call.print(TRY_VALUE(start(env, options)));
        return {};
      },
      .flagSpecs = {{.name = "port",
                     .type = cli::FlagType::String,
                     .defaultValue = std::to_string(kDefaultPort),
                     .usage = "the port `N` of nats-server on 127.0.0.1"},
                    {.name = "fresh",
                     .type = cli::FlagType::Bool,
                     .defaultValue = "false",
                     .usage = "start afresh: new identities, new sign-ins, the shipped catalog"},
                    {.name = "sign-in-page",
                     .type = cli::FlagType::Bool,
                     .defaultValue = "false",
                     .usage = "approve each sign-in on its page instead of at once"},
                    {.name = "replicas",
                     .type = cli::FlagType::String,
                     .defaultValue = "1",
                     .usage = "run `N` replicas sharing the catalog in JetStream"}},
  };
}

cli::CommandSpec stopCmd(const LocalEnvironment& env) {
  return {
      .use = "stop",
      .shortHelp = "Stop the local platform; its state stays",
      .rule = cli::PositionalRule::None,
      .handler = [env](const cli::Call& call) -> Result<void> {
        // stop decides what there is to say; its text is printed as it comes.
        call.print(TRY_VALUE(stop(env)));
        return {};
      },
  };
}

cli::CommandSpec statusCmd(const LocalEnvironment& env) {
  return {
      .use = "status",
      .shortHelp = "Tell whether the local platform runs, its port and its state directory",
      .longHelp =
          "Tell whether the local platform runs, on which port, and where its state "
          "is kept. The exit status is 0 when it runs and 3 when it does not.",
      .rule = cli::PositionalRule::None,
      .handler = [env](const cli::Call& call) -> Result<void> {
        // A stopped platform is not a failure of status(): it comes back as a value without
        // natsUrl. A real failure leaves here with its own error, before the check below.
        LocalStatus found = TRY_VALUE(status(env));
        std::string where = "state: " + found.stateDir.string() + "\n";
        if (!found.natsUrl) {
          // Success of a handler is void and carries no number, so the stopped case travels as an
          // Error that holds both the text and the exit status 3. The state directory is named in
          // this case too.
          return std::unexpected(Error{"not running\n" + where, Shown::AsOutput, kNotRunning});
        }
        call.print("running on " + *found.natsUrl + "\n" + where);
        return {};
      },
  };
}

// The output is meant to be evaluated by a shell, so a successful run prints the export line and
// nothing else, not even the state directory that the status command adds.
cli::CommandSpec envCmd(const LocalEnvironment& env) {
  return {
      .use = "env",
      .shortHelp = "Print the NATS_URL of the local platform, for eval",
      .longHelp =
          "Print the NATS_URL of the running local platform as a shell command:\n"
          "  eval \"$(tavori-local env)\"",
      .rule = cli::PositionalRule::None,
      .handler = [env](const cli::Call& call) -> Result<void> {
        LocalStatus found = TRY_VALUE(status(env));
        if (!found.natsUrl) {
          // Without a URL there is nothing to export; failing here keeps an empty NATS_URL from
          // being set in the caller's shell.
          return fail("the local platform is not running: start it with tavori-local start");
        }
        call.print("export NATS_URL=" + *found.natsUrl + "\n");
        return {};
      },
  };
}

// Handles the root command itself: --version wins, and without it the help is printed and the run
// counts as a success.
Result<void> runRoot(const cli::Call& call) {
  if (TRY_VALUE(call.command.getBool("version"))) {
    call.print(std::string("Version: ") + kVersion + "\n");
    return {};
  }
  call.print(call.command.helpText());
  return {};
}

}  // namespace

// The caller owns the returned tree. The specs copy env, so the reference need not outlive this
// call, but the copies hold the same char pointers: the strings behind them must live until the
// chosen command has run.
std::unique_ptr<cli::Command> localCommandTree(const LocalEnvironment& env) {
  auto root = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "tavori-local",
      .shortHelp = "Run a local Tavori platform of your own",
      .longHelp = "tavori-local runs a local Tavori platform for this user: its own NATS "
                  "server on 127.0.0.1 and tavori-devplatform, with NATS identities made on "
                  "this machine. Its state is kept in $TAVORI_LOCAL_DIR, or else in "
                  "${XDG_STATE_HOME:-~/.local/state}/tavori-local.",
      .rule = cli::PositionalRule::None,
      .handler = runRoot,
      .flagSpecs = {{.name = "version",
                     .shorthand = 'v',
                     .type = cli::FlagType::Bool,
                     .defaultValue = "false",
                     .usage = "Print version and exit"}},
  });
  root->addCommand(startCmd(env));
  root->addCommand(stopCmd(env));
  root->addCommand(statusCmd(env));
  root->addCommand(envCmd(env));
  return root;
}

}  // namespace tavori::devplatform
