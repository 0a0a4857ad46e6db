/*
 * Turns the command line and the environment into checked Options and hands them to the caller's
 * run function. runCommandLine() declares the flags and lets the command framework parse them; its
 * handler then answers --version, or calls readOptions() and runs. readOptions() first collects
 * the flag values, then fills in the environment and the defaults, then checks combinations and
 * number ranges, and stops at the first problem. A bad command line ends in kExitUsage, while a
 * run that was started decides the exit status itself.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "cli/command.h"
#include "fs/files.h"
#include "version.h"

namespace tavori::devplatform::platform {

namespace {

// Used by the flag's help text and by readOptions(), so both name the same address.
constexpr const char* kDefaultNatsUrl = "nats://127.0.0.1:4222";

// The text is two raw strings with the catalog's path between them. Limits and defaults in it,
// such as 1-64 workers or 40 seconds, are plain words and do not follow the code: whoever changes
// one there must change it here too. A closing parenthesis directly followed by a double quote
// would end the string early.
std::string longHelp(const std::filesystem::path& shippedCatalog) {
  return R"(A local stand-in for the Tavori platform's request service. It answers the requests that
arrive on <organization>.temporal/starter, one request at a time (or several, with --workers),
either from a script (for tests) or as a local platform that keeps a catalog per organization.
--nats-url takes several servers separated by commas; tls:// demands TLS, with the certificate
authorities of the system's store or of $SSL_CERT_FILE and $SSL_CERT_DIR.

Scripted mode (--script, --record): the script is {"replies": [entry, ...]}. Its entries answer
the requests in order; the last entry repeats:
  {"reply": TEXT} or {"reply_base64": BASE64}   the reply payload
  {"no_reply": true}                            never answer
  "delay_ms": N                                 wait N ms before replying
  "publish": {"subject": S, "payload": TEXT (or "payload_base64"), "timeout_ms": N,
              "delay_ms": D}
                   after replying (and D ms more), deliver one message on S as soon as
                   somebody subscribes to it (give up after N ms, default 20000)
The record file gets one JSON line per request: {"subject": ..., "payload": ...,
"payload_base64": ...}. Without a script or a local platform option every request gets
{"success":false,"error":"no script"}.

Local platform mode (chosen by --local, --data, --state or --kv; not with --script or
--record): --local starts from the catalog shipped with the project ()" +
         shippedCatalog.string() + R"().
With --state FILE, FILE is loaded instead of the catalog when it exists, and rewritten after
every change. With --kv BUCKET the catalog is kept in the JetStream key-value bucket BUCKET
instead (created with --kv-replicas copies when missing, seeded from the catalog once), and
any number of replicas answer together, each request once: a change is confirmed only once
the bucket has kept it. With --workers N a replica answers N requests at once. Replicas share
--signing-key-file (or the same key), so that a sign-in is good on all of them; a sign-in's
page is that of the replica that handed it out.
With --auto-approve, "auth" completes at once: the sign-in reply is followed by a token for
--user-email and --user-name, delivered as soon as the client listens, and the address handed
out shows that it was approved. Without it the page at
http://127.0.0.1:PORT/signin/<id> names the organization and the user, and its button approves
the sign-in, which delivers the token.
The HS256 key of the tokens is --signing-key-file's (the file's text without its line end; the
file must be owner-only, and is created, mode 0600, with a fresh random key when missing, so
that sign-ins survive a restart), else --signing-key's (other users can see it in the process
list), else $TAVORI_DEVPLATFORM_SIGNING_KEY; without any, a fresh random key at every start
signs everybody out at a restart.
A change whose client timed out may still be carried out later. A worker of the local platform
that took no request for longer than a client waits ($TAVORI_DEVPLATFORM_CLIENT_WAIT seconds,
default 40) drops every request queued for it meanwhile, with a line on standard error for each.

Every request kind of the platform is answered. Each request but "auth" must carry a token
that this platform signed, unexpired, for the organization of its subject; others are
refused. See devplatform/README.md for the catalog and workflow file formats.

Prints "ready" once it listens; stops on SIGTERM or SIGINT.)";
}

// Numbers are declared with this as well: they arrive as text and numberIn() parses them later,
// which lets the messages name the accepted range.
cli::FlagSpec text(std::string name, std::string usage, std::string defaultValue = "") {
  return {
      .name = std::move(name), .defaultValue = std::move(defaultValue), .usage = std::move(usage)};
}

cli::FlagSpec file(std::string name, std::string usage) {
  return {.name = std::move(name), .usage = std::move(usage), .fileName = true};
}

cli::FlagSpec boolean(std::string name, std::string usage) {
  return {.name = std::move(name),
          .type = cli::FlagType::Bool,
          .defaultValue = "false",
          .usage = std::move(usage)};
}

// The defaults shown come from a default-constructed Options, so the help and the values in use
// cannot drift apart. Flags without a default here get theirs, if they have one, in readOptions().
std::vector<cli::FlagSpec> flagSpecs() {
  Options defaults;
  return {
      text("nats-url",
           "NATS server `URL` (default $NATS_URL, or " + std::string(kDefaultNatsUrl) + ")"),
      file("creds", "NATS user credentials `FILE`"),
      file("script", "answer from the JSON script `FILE`"),
      file("record", "append every request received to `FILE`"),
      boolean("local", "start from the catalog shipped with the project"),
      file("data", "start from the catalog `FILE` instead"),
      file("state", "keep changes in `FILE` across restarts"),
      text("kv", "keep the catalog in the JetStream key-value `BUCKET`, shared by replicas"),
      text("kv-replicas", "copies a cluster keeps of a bucket that --kv creates, `N` (1-5)",
           std::to_string(defaults.kvReplicas)),
      text("workers", "answer `N` requests at once (1-64; more than 1 needs --kv)",
           std::to_string(defaults.workers)),
      boolean("auto-approve", "sign-ins complete without the sign-in page"),
      text("user-email", "the signed-in user's `EMAIL`", defaults.userEmail),
      text("user-name", "the signed-in user's `NAME`", defaults.userName),
      file("signing-key-file", "keep the key of the tokens in `FILE`"),
      text("signing-key", "the key of the tokens, `KEY` itself"),
      text("sign-in-port", "`PORT` of the sign-in page (0: a free port)",
           std::to_string(defaults.signInPort)),
      cli::versionFlag(),
  };
}

// A whole number in [low, high]; `what` says what the flag needs.
Result<int> numberIn(const std::string& text, int low, int high, const std::string& what) {
  int number = 0;
  // from_chars skips no leading space and takes no plus sign, and it stops at the first character
  // that is not a digit. For "80x" it yields 80 with `end` at the x, so the comparison with the
  // text's end is what refuses it. An empty text and a number too big for int come back as errors.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
    return fail(what + ", not " + text);
  }
  return number;
}

// A bucket's name becomes a stream's and a subject's: letters, digits, '-' and '_'.
Result<std::string> bucketName(const std::string& text) {
  // The parameter is unsigned char because isalnum is undefined for negative values, which a plain
  // char can hold for bytes above 127. all_of accepts an empty text; the caller has already
  // refused that through optionalText().
  bool plain = std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '_';
  });
  if (!plain) return fail("flag --kv needs a bucket name of letters, digits, - and _, not " + text);
  return text;
}

// The value of a text flag; one given empty is refused, as one given without a value is.
Result<std::string> nonEmpty(const cli::Command& command, const char* name) {
  std::string value = TRY_VALUE(command.getString(name));
  // Only a value given on the command line is refused: a flag left out may well have an empty
  // default, and that passes.
  if (command.changed(name) && value.empty()) {
    return fail("flag needs an argument: --" + std::string(name));
  }
  return value;
}

// Has three outcomes: an error for a flag given empty, nullopt for one left out, and otherwise a
// text that is not empty. Callers can thus test the optional alone to learn whether the flag was
// given.
Result<std::optional<std::string>> optionalText(const cli::Command& command, const char* name) {
  std::string value = TRY_VALUE(nonEmpty(command, name));
  if (!command.changed(name)) return std::nullopt;
  return value;
}

// The options of the parsed command line, with the environment's and the defaults filled in,
// and the combinations checked.
Result<Options> readOptions(const cli::Command& command, const Environment& env,
                            const std::filesystem::path& shippedCatalog) {
  // Checked here rather than by the framework, which would refuse --version without it.
  if (!command.changed("creds")) return fail("required flag(s) \"creds\" not set");
  Options options;
  options.natsUrl = TRY_VALUE(nonEmpty(command, "nats-url"));
  // The flag wins over $NATS_URL, which wins over the built-in address. A variable that is set but
  // empty counts as unset.
  if (!command.changed("nats-url")) {
    options.natsUrl =
        env.natsUrl != nullptr && *env.natsUrl != '\0' ? env.natsUrl : kDefaultNatsUrl;
  }
  options.credsPath = TRY_VALUE(nonEmpty(command, "creds"));
  options.scriptPath = TRY_VALUE(optionalText(command, "script"));
  options.recordPath = TRY_VALUE(optionalText(command, "record"));
  std::optional<std::string> dataPath = TRY_VALUE(optionalText(command, "data"));
  options.statePath = TRY_VALUE(optionalText(command, "state"));
  std::optional<std::string> bucket = TRY_VALUE(optionalText(command, "kv"));
  if (bucket) options.kvBucket = TRY_VALUE(bucketName(*bucket));
  // Kept as text for now; the numbers are parsed after the combination checks. With --local,
  // --script FILE and --workers abc, the message is about the mixed modes and not about the
  // number.
  std::string replicas = TRY_VALUE(nonEmpty(command, "kv-replicas"));
  std::string workers = TRY_VALUE(nonEmpty(command, "workers"));
  // Naming a catalog file, a state file or a bucket chooses local mode without --local. The checks
  // below rely on this value.
  options.local =
      TRY_VALUE(command.getBool("local")) || dataPath || options.statePath || options.kvBucket;
  // Filled in even when --state is given, because the state file may not exist yet and the first
  // start then needs a catalog to begin from.
  options.dataPath = dataPath.value_or(shippedCatalog.string());
  options.autoApprove = TRY_VALUE(command.getBool("auto-approve"));
  options.userEmail = TRY_VALUE(nonEmpty(command, "user-email"));
  options.userName = TRY_VALUE(nonEmpty(command, "user-name"));
  options.signingKeyFile = TRY_VALUE(optionalText(command, "signing-key-file"));
  std::optional<std::string> signingKey = TRY_VALUE(optionalText(command, "signing-key"));
  std::string port = TRY_VALUE(nonEmpty(command, "sign-in-port"));

  if (options.local && (options.scriptPath || options.recordPath)) {
    return fail("--script and --record belong to scripted mode; drop them or the local options");
  }
  if (options.statePath && options.kvBucket) {
    return fail("--state and --kv keep the catalog in different places; give one of them");
  }
  if (command.changed("kv-replicas") && !options.kvBucket) {
    return fail("--kv-replicas needs --kv");
  }
  if (signingKey && options.signingKeyFile) {
    return fail("give the signing key by --signing-key or by --signing-key-file, not both");
  }
  // A key file wins over the environment's key.
  if (signingKey) {
    options.signingKey = *signingKey;
  } else if (!options.signingKeyFile && env.signingKey != nullptr) {
    // An empty variable leaves the key empty, the same as no key at all.
    options.signingKey = env.signingKey;
  }
  // The email and the name count when they differ from their defaults, whereas --sign-in-port
  // counts as soon as it is given, even with its default value.
  bool localOnly = options.autoApprove || command.changed("sign-in-port") ||
                   options.signingKeyFile || options.userEmail != Options().userEmail ||
                   options.userName != Options().userName;
  if (!options.local && localOnly) {
    return fail("local platform options need --local, --data, --state or --kv");
  }
  // Must follow the choice of key above, since a key from the environment satisfies it too.
  // Without a key each process would generate its own at start, and a token signed by one replica
  // would be refused by the next.
  if (options.kvBucket && options.signingKey.empty() && !options.signingKeyFile) {
    return fail(
        "--kv needs the replicas' shared key: --signing-key-file (or --signing-key), so that a "
        "sign-in is good on every replica");
  }
  // 0 is within the range and asks for a free port; the port really in use is known only once the
  // sign-in server has started.
  options.signInPort =
      TRY_VALUE(numberIn(port, 0, 65535, "flag --sign-in-port needs a port number (0-65535)"));
  options.kvReplicas =
      TRY_VALUE(numberIn(replicas, 1, 5, "flag --kv-replicas needs a number of copies (1-5)"));
  options.workers =
      TRY_VALUE(numberIn(workers, 1, 64, "flag --workers needs a number of workers (1-64)"));
  // Unset or empty keeps the default from Options. A bad value is refused in scripted mode too, as
  // this check does not look at the mode.
  if (env.clientWait != nullptr && *env.clientWait != '\0') {
    options.clientWaitSeconds =
        TRY_VALUE(numberIn(env.clientWait, 1, 3600,
                           "TAVORI_DEVPLATFORM_CLIENT_WAIT needs a number of seconds (1-3600)"));
  }
  // Comes after the parsing because it needs the number: --workers 1 is accepted without --kv,
  // --workers 2 is not.
  if (options.workers > 1 && !options.kvBucket) {
    return fail("--workers needs --kv: a state file is written by one request at a time");
  }
  return options;
}

}  // namespace

// A marker file beside the program, whose first line names a source directory, selects the catalog
// in that tree: "/src/tavori" gives /src/tavori/devplatform/data/catalog.json. Whether the catalog
// exists is not checked here, so a wrong path shows up when it is loaded.
std::filesystem::path shippedCatalogPath(const std::filesystem::path& executableDir) {
  fs::FileResult<std::string> marker = fs::readFile(executableDir / "tavori-devplatform.source");
  // Without a line end the whole text is taken, as find() returns npos. An unreadable marker and
  // an empty first line both lead to the installed location below.
  std::string sourceDir = marker ? marker->substr(0, marker->find('\n')) : "";
  if (!sourceDir.empty()) {
    return std::filesystem::path(sourceDir) / "devplatform" / "data" / "catalog.json";
  }
  // From /usr/bin this gives /usr/share/tavori-devplatform/catalog.json. The ".." is removed from
  // the text alone, without following symbolic links.
  return (executableDir / ".." / "share" / "tavori-devplatform" / "catalog.json")
      .lexically_normal();
}

int runCommandLine(const std::vector<std::string>& args, const Environment& env,
                   const std::filesystem::path& shippedCatalog,
                   const std::function<int(const Options&)>& run, Streams streams) {
  // Stays 0 when the command ends well without a run, as with --version.
  int status = 0;
  auto handler = [&](const cli::Call& call) -> Result<void> {
    // Comes before readOptions(), which would otherwise demand --creds from somebody who only asks
    // for the version.
    if (TRY_VALUE(cli::printedVersion(call, kVersion))) return {};
    Result<Options> options = readOptions(call.command, env, shippedCatalog);
    if (!options) {
      // A wrong combination is a wrong command line, shown with the usage as the framework's.
      Error wrong = options.error();
      wrong.usage = call.command.usageText();
      return std::unexpected(wrong);
    }
    // The handler can return only success or an error, so the run's exit status travels through
    // this captured variable. A failed run is thereby not taken for a wrong command line and
    // prints no usage.
    status = run(*options);
    return {};
  };
  cli::Command command({.use = "tavori-devplatform",
                        .shortHelp = "A local stand-in for the Tavori platform",
                        .longHelp = longHelp(shippedCatalog),
                        .rule = cli::PositionalRule::None,
                        .handler = handler,
                        .flagSpecs = flagSpecs()});
  // The framework's own failures and the errors the handler returned both arrive here as nonzero
  // and become kExitUsage; after a run, its status is passed on unchanged.
  if (cli::execute(command, args, streams) != 0) return kExitUsage;
  return status;
}

}  // namespace tavori::devplatform::platform
