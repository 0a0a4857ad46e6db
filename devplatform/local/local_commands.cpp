/*
 * Builds a command tree of start, stop, status and env under a root that prints the version or the
 * help. Each handler holds its own copy of the environment, calls into the local service and
 * prints what comes back or returns an error. The status and env commands each ask for a fresh
 * LocalStatus; env only tests its state, while status renders all of it, as text or as JSON. That
 * state also decides the exit status of status, whichever form was asked for.
 */
#include "local_commands.h"

#include <unistd.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "version.h"

namespace tavori::devplatform::local {

namespace {

// status's exit statuses beside 0: nothing runs (as init scripts say it), or only part of it.
constexpr int kNotRunning = 3;
// Kept apart from kNotRunning so that a script can tell a platform that still answers in part from
// one that is down.
constexpr int kDegraded = 4;

// A whole number in [low, high]; `what` says what the flag needs.
Result<int> numberFlag(const cli::Command& command, const char* name, int low, int high,
                       const std::string& what) {
  std::string text = TRY_VALUE(command.getString(name));
  int number = 0;
  // from_chars skips no blanks, takes no plus sign and stops at the first character that does not
  // fit, so the end is checked too: "80x" reads as 80 and is refused for the x left over. Empty
  // text and a number too big for int come back as errors, and "0" fails the low bound of 1 that
  // both flags set.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
    return fail("--" + std::string(name) + " needs " + what + ", not \"" + text + "\"");
  }
  return number;
}

// The handler captures env by copy, so the command does not depend on the caller's object staying
// alive.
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
          "the client's profile for the local platform to export (TAVORI_PROFILE=local), and "
          "tavori-cli auth to this server with the client's creds file. "
          "Sign-ins are approved at once: the service is your own, on loopback.\n"
          "With --replicas N (2 or more) the server runs JetStream and N replicas of the "
          "platform share the catalog in its key-value store (in the state directory), each "
          "request answered by one of them. The catalog is carried over between the two: "
          "the last run's store (state.json, or the bucket) holds it.",
      .rule = cli::PositionalRule::None,
      .handler = [env](const cli::Call& call) -> Result<void> {
        // The initializers run in the order written, so with both a bad port and a bad replica
        // count it is the port that is reported. Nothing is started until all four flags have been
        // read.
        StartOptions options{
            .port =
                TRY_VALUE(numberFlag(call.command, "port", 1, 65535, "a port number (1-65535)")),
            .fresh = TRY_VALUE(call.command.getBool("fresh")),
            .signInPage = TRY_VALUE(call.command.getBool("sign-in-page")),
            .replicas = TRY_VALUE(
                numberFlag(call.command, "replicas", 1, kMostReplicas,
                           "a number of replicas (1-" + std::to_string(kMostReplicas) + ")"))};
        Started started = TRY_VALUE(start(env, options));
        call.print(started.platform);
        // For the person who reads it; a script gets the lines it always got.
        if (::isatty(::fileno(call.streams.out))) call.print(started.catalogKept);
        call.print(started.signIn);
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

// The wording of the outcome comes from stop itself; a failure is returned and nothing is printed.
cli::CommandSpec stopCmd(const LocalEnvironment& env) {
  return {
      .use = "stop",
      .shortHelp = "Stop the local platform; its state stays",
      .rule = cli::PositionalRule::None,
      .handler = [env](const cli::Call& call) -> Result<void> {
        call.print(TRY_VALUE(stop(env)));
        return {};
      },
  };
}

// The state, the log to read for each part that does not answer, and the state directory.
std::string statusText(const LocalStatus& found) {
  // With three replicas of which the second, pid 812, is silent, the text starts "degraded: 2 of 3
  // replicas answer, on " and the address, and goes on with "replica 2 (pid 812) does not answer:
  // see " and its log.
  int total = static_cast<int>(found.replicas.size());
  std::string text;
  // natsUrl is read without a test under Running and Degraded, so whoever fills LocalStatus must
  // set it in both states.
  switch (found.state) {
    case PlatformState::Running:
      text = "running on " + *found.natsUrl + "\n";
      break;
    case PlatformState::Degraded:
      text = "degraded: " + std::to_string(found.replicasAnswering()) + " of " +
             std::to_string(total) + " replicas answer, on " + *found.natsUrl + "\n";
      break;
    case PlatformState::NotRunning:
      text = "not running\n";
      break;
  }
  // Appends to the text above, so the order of the calls is the order of the lines. A pid tells a
  // silent process from one that is not there.
  auto trouble = [&](const std::string& name, const ProgramStatus& part) {
    if (part.answers) return;
    std::string what = part.pid ? name + " (pid " + std::to_string(*part.pid) + ") does not answer"
                                : name + " is not running";
    text += what + ": see " + part.log.string() + "\n";
  };
  if (found.server) trouble("nats-server", *found.server);
  // Replicas are asked only through a server that answers.
  if (found.server && found.server->answers) {
    // Counted from 1 for the reader, hence the index n - 1. A lone replica goes by the program's
    // name instead of a number.
    for (int n = 1; n <= total; ++n) {
      trouble(total == 1 ? "tavori-devplatform" : "replica " + std::to_string(n),
              found.replicas[n - 1]);
    }
  }
  return text + "state: " + found.stateDir.string() + "\n";
}

// These words are the "state" value in the JSON, so changing one breaks the scripts that compare
// it. NotRunning leaves the switch, which gives the function a return after the last case.
const char* stateName(PlatformState state) {
  switch (state) {
    case PlatformState::Running:
      return "running";
    case PlatformState::Degraded:
      return "degraded";
    case PlatformState::NotRunning:
      break;
  }
  return "not running";
}

// The same, as one JSON object for scripts; null where a part does not run.
std::string statusJson(const LocalStatus& found) {
  // ordered_json keeps keys in the order they are first set, so the order of the assignments here
  // and below is the order in the output.
  auto part = [](const ProgramStatus& program) {
    nlohmann::ordered_json object;
    // A missing pid is written as null, not left out, so each program's object has the same keys.
    object["pid"] = program.pid ? nlohmann::ordered_json(*program.pid) : nullptr;
    object["answers"] = program.answers;
    object["log"] = program.log.string();
    return object;
  };
  nlohmann::ordered_json document;
  document["state"] = stateName(found.state);
  document["url"] = found.natsUrl ? nlohmann::ordered_json(*found.natsUrl) : nullptr;
  // Tied to natsUrl, so that url and port are either both set or both null.
  document["port"] = found.natsUrl ? nlohmann::ordered_json(found.port) : nullptr;
  document["state_directory"] = found.stateDir.string();
  document["server"] = found.server ? part(*found.server) : nullptr;
  // Made an array before the loop, so that having no replicas gives [] and not null.
  document["replicas"] = nlohmann::ordered_json::array();
  for (const ProgramStatus& replica : found.replicas) document["replicas"].push_back(part(replica));
  document["replicas_answering"] = found.replicasAnswering();
  // Set before the test so that the key is there even when there is no catalog to describe.
  document["catalog"] = nullptr;
  if (found.catalog) {
    document["catalog"] = {{"store", found.catalog->store}, {"path", found.catalog->path.string()}};
  }
  return document.dump(2) + "\n";
}

cli::CommandSpec statusCmd(const LocalEnvironment& env) {
  return {
      .use = "status",
      .shortHelp = "Tell whether the local platform runs, its port and its state directory",
      .longHelp =
          "Tell whether the local platform runs, on which port, and where its state is kept. "
          "The server is checked by its pid and a connection, and each replica by its pid and "
          "a request on the platform's subject, answered within a second (all asked at once).\n"
          "It says \"running\" (exit status 0) when every part answers, \"degraded: K of N "
          "replicas answer\" (exit status 4) when the server and some replicas do, and \"not "
          "running\" (exit status 3) otherwise, with the log to read for each part that does "
          "not answer.\n"
          "With --json it prints the same as one JSON object: state, url, port, "
          "state_directory, server and replicas (each with its pid, whether it answers and its "
          "log), replicas_answering, and catalog (its store and path).",
      .rule = cli::PositionalRule::None,
      .handler = [env](const cli::Call& call) -> Result<void> {
        // Asked for once, so that the report and the exit status speak of the same moment.
        LocalStatus found = TRY_VALUE(status(env));
        bool json = TRY_VALUE(call.command.getBool("json"));
        std::string text = json ? statusJson(found) : statusText(found);
        // Only Running returns success. In the other states the same text travels inside the
        // Error, marked AsOutput, together with the exit status 4 or 3, so --json yields its
        // object then too.
        switch (found.state) {
          case PlatformState::Running:
            call.print(text);
            return {};
          case PlatformState::Degraded:
            return std::unexpected(Error{text, Shown::AsOutput, kDegraded});
          case PlatformState::NotRunning:
            break;
        }
        return std::unexpected(Error{text, Shown::AsOutput, kNotRunning});
      },
      .flagSpecs = {{.name = "json",
                     .type = cli::FlagType::Bool,
                     .defaultValue = "false",
                     .usage = "print the status as one JSON object"}},
  };
}

cli::CommandSpec envCmd(const LocalEnvironment& env) {
  return {
      .use = "env",
      .shortHelp = "Print the client's profile for the local platform, for eval",
      .longHelp =
          "Print the client's profile for the running local platform as a shell command:\n"
          "  eval \"$(tavori-local env)\"\n"
          "It does so while the platform answers, all of it or some of its replicas. Signed in "
          "under the profile once, with the lines that start prints, the client uses the "
          "local server.",
      .rule = cli::PositionalRule::None,
      .handler = [env](const cli::Call& call) -> Result<void> {
        LocalStatus found = TRY_VALUE(status(env));
        // Only NotRunning is refused; Degraded passes. The test comes before the print because
        // eval runs whatever is printed.
        if (found.state == PlatformState::NotRunning) {
          return fail("the local platform is not running: start it with tavori-local start");
        }
        call.print(std::string("export TAVORI_PROFILE=") + kLocalProfile + "\n");
        return {};
      },
  };
}

// When printedVersion reports that it has printed the version, the help is skipped; otherwise the
// root, which does no work of its own, shows its help.
Result<void> runRoot(const cli::Call& call) {
  if (TRY_VALUE(cli::printedVersion(call, kVersion))) return {};
  call.print(call.command.helpText());
  return {};
}

}  // namespace

// The caller owns the returned tree. A further command needs its own addCommand here to become
// part of it.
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
      .flagSpecs = {cli::versionFlag()},
  });
  root->addCommand(startCmd(env));
  root->addCommand(stopCmd(env));
  root->addCommand(statusCmd(env));
  root->addCommand(envCmd(env));
  return root;
}

}  // namespace tavori::devplatform::local
