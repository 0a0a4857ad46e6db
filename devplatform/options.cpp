/*
 * Turns the arguments and environment of tavori-devplatform into an Options value or an error
 * message. parseCommandLine starts from the defaults and the environment, lets the arguments
 * overwrite them, and only then checks how the options fit together, so their order on the command
 * line does not matter to those checks. The shipped catalog's path is worked out separately by
 * shippedCatalogPath and handed in, because both the help text and the default dataPath need it.
 */
#include "options.h"

#include <charconv>
#include <fstream>
#include <string_view>

namespace tavori::devplatform {

namespace {

constexpr const char* kDefaultNatsUrl = "nats://127.0.0.1:4222";

// Zero is accepted, unlike in most port options, because it asks for a free port. The whole text
// has to be the number: "73x" stops before the end and is refused, and "65536" parses but is out
// of range.
Result<int> portNumber(const std::string& text) {
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return fail("option --sign-in-port needs a port number (0-65535), not " + text);
  }
  return port;
}

}  // namespace

std::filesystem::path shippedCatalogPath(const std::filesystem::path& executableDir) {
  // When the marker is missing the stream tests false and the installed location is used; an empty
  // first line counts as no marker. A first line of /src/tavori gives
  // /src/tavori/devplatform/data/catalog.json.
  std::ifstream marker(executableDir / "tavori-devplatform.source");
  std::string sourceDir;
  if (marker && std::getline(marker, sourceDir) && !sourceDir.empty()) {
    return std::filesystem::path(sourceDir) / "devplatform" / "data" / "catalog.json";
  }
  // From /usr/bin this gives /usr/share/tavori-devplatform/catalog.json. The normalising works on
  // the text alone, so the file need not exist and symbolic links are not followed.
  return (executableDir / ".." / "share" / "tavori-devplatform" / "catalog.json")
      .lexically_normal();
}

// The text is two raw literals with the path between them: the first ends in an opening
// parenthesis and the second begins with a closing one, so the path is printed in parentheses. A
// closing parenthesis followed directly by a double quote would end a literal early and must not
// appear in the text. The defaults named here are typed by hand, so a change to those in Options
// or to kDefaultNatsUrl has to be repeated here.
std::string usageText(const std::filesystem::path& shippedCatalog) {
  return R"(Usage: tavori-devplatform --creds FILE [options]

A local stand-in for the Tavori platform's request service. It answers the requests that
arrive on <organization>.temporal/starter, one request at a time, either from a script (for
tests) or as a local platform that keeps a catalog per organization.

Options:
  --nats-url URL   NATS server (default: $NATS_URL, or nats://127.0.0.1:4222); several
                   separated by commas; tls:// demands TLS, with the certificate authorities
                   of the system's store or of $SSL_CERT_FILE and $SSL_CERT_DIR
  --creds FILE     NATS user credentials file (required)
  --help           print this help and exit

Scripted mode:
  --script FILE    JSON script: {"replies": [entry, ...]}
  --record FILE    append every request received to FILE, one JSON line each:
                   {"subject": ..., "payload": ..., "payload_base64": ...}

Script entries answer the requests in order; the last entry repeats:
  {"reply": TEXT} or {"reply_base64": BASE64}   the reply payload
  {"no_reply": true}                            never answer
  "delay_ms": N                                 wait N ms before replying
  "publish": {"subject": S, "payload": TEXT (or "payload_base64"), "timeout_ms": N}
                   after replying, deliver one message on S as soon as somebody subscribes
                   to it (give up after N ms, default 20000)
Without a script or a local platform option every request gets
{"success":false,"error":"no script"}.

Local platform mode (chosen by --local, --data or --state; not with --script):
  --local              start from the catalog shipped with the project
                       ()" +
         shippedCatalog.string() + R"()
  --data FILE          start from this catalog instead
  --state FILE         keep changes in FILE across restarts: when FILE exists it is loaded
                       instead of the catalog, and it is rewritten after every change
  --auto-approve       "auth" completes at once: the sign-in reply is followed by a token for
                       the user below, delivered as soon as the client listens, and the
                       address handed out shows that it was approved. Without it the page
                       at http://127.0.0.1:N/signin/<id> names the organization and the user,
                       and its button approves the sign-in, which delivers the token
  --user-email EMAIL   the signed-in user's e-mail (default developer@tavori.local)
  --user-name NAME     the signed-in user's name (default Developer)
  --signing-key-file FILE
                       the HS256 key of the tokens is FILE's text (without its line end);
                       FILE must be owner-only. When it does not exist it is created (mode
                       0600) with a fresh random key. Sign-ins then survive a restart
  --signing-key KEY    the HS256 key itself; other users can see it in the process list, so
                       prefer --signing-key-file or $TAVORI_DEVPLATFORM_SIGNING_KEY (the
                       default when neither option is given). Without any, a fresh random
                       key at every start signs everybody out at a restart
  --sign-in-port N     port of the sign-in page and of the address handed out (default
                       7380; 0: a free port, and the address carries the real one)

Every request kind of the platform is answered. Each request but "auth" must carry a token
that this platform signed, unexpired, for the organization of its subject; others are
refused. See devplatform/README.md for the catalog and workflow file formats.

Prints "ready" once it listens; stops on SIGTERM or SIGINT.
)";
}

Result<CommandLine> parseCommandLine(std::span<const char* const> args, const Environment& env,
                                     const std::filesystem::path& shippedCatalog) {
  CommandLine result;
  Options& options = result.options;
  // A variable that is set but empty counts as unset.
  options.natsUrl = env.natsUrl != nullptr && *env.natsUrl != '\0' ? env.natsUrl : kDefaultNatsUrl;
  // This goes in before the arguments are read, so that --signing-key overwrites it. It does not
  // set keyGiven, so a key in the environment does not clash with --signing-key-file.
  if (env.signingKey != nullptr) options.signingKey = env.signingKey;
  bool dataGiven = false;
  bool keyGiven = false;  // on the command line, not from the environment
  std::string port;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Parsing goes on after --help, so an unknown option later on the line is still an error.
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      continue;
    }
    // Switches are compared whole and take no value: --local=x does not match here, finds no name
    // below and ends as an unknown option.
    if (arg == "--local") {
      options.local = true;
      continue;
    }
    if (arg == "--auto-approve") {
      options.autoApprove = true;
      continue;
    }
    // Only the first equals sign splits, so --signing-key=a=b gives the value a=b. Without one,
    // find returns npos and the name is the whole argument.
    std::string_view name = arg.substr(0, arg.find('='));
    std::string* target = nullptr;
    if (name == "--nats-url") {
      target = &options.natsUrl;
    } else if (name == "--creds") {
      target = &options.credsPath;
    } else if (name == "--script") {
      // emplace makes the optional present before its value is known. That state does not get out,
      // as a missing or empty value ends the parse with an error. An option given twice starts
      // again from empty, and the last value wins.
      target = &options.scriptPath.emplace();
    } else if (name == "--record") {
      target = &options.recordPath.emplace();
    } else if (name == "--data") {
      target = &options.dataPath;
      dataGiven = true;
    } else if (name == "--state") {
      target = &options.statePath.emplace();
    } else if (name == "--user-email") {
      target = &options.userEmail;
    } else if (name == "--user-name") {
      target = &options.userName;
    } else if (name == "--signing-key") {
      target = &options.signingKey;
      keyGiven = true;
    } else if (name == "--signing-key-file") {
      target = &options.signingKeyFile.emplace();
    } else if (name == "--sign-in-port") {
      target = &port;
    } else {
      return fail("unknown option: " + std::string(arg));
    }
    // The name is shorter than the argument exactly when there was an equals sign. Otherwise the
    // next argument is consumed as the value, whatever it looks like, and ++i keeps the loop from
    // reading it as an option.
    if (name.size() < arg.size()) {
      *target = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      *target = args[++i];
    } else {
      return fail("option " + std::string(name) + " needs a value");
    }
    // This catches --creds= and an empty next argument. As no option can be given an empty value,
    // the checks below can read an empty credsPath or port as not given.
    if (target->empty()) return fail("option " + std::string(name) + " needs a value");
  }
  // Help returns before the checks on combinations, so --help works without --creds.
  if (result.help) return result;
  if (options.credsPath.empty()) return fail("option --creds is required");
  // Naming a catalog or a state file is enough to choose local mode. This has to be settled before
  // the checks below, which read options.local.
  options.local = options.local || dataGiven || options.statePath.has_value();
  if (options.local && (options.scriptPath || options.recordPath)) {
    return fail("--script and --record belong to scripted mode; drop them or the local options");
  }
  // This tests keyGiven and not signingKey, which the environment may have filled.
  if (keyGiven && options.signingKeyFile) {
    return fail("give the signing key by --signing-key or by --signing-key-file, not both");
  }
  // A key file wins over the environment's key.
  if (options.signingKeyFile) options.signingKey.clear();
  // The user's e-mail and name count as given when they differ from the defaults of a fresh
  // Options. The port is judged by its text, so --sign-in-port 7380 counts although it equals the
  // default.
  bool localOnly = options.autoApprove || !port.empty() || options.signingKeyFile.has_value() ||
                   options.userEmail != Options().userEmail ||
                   options.userName != Options().userName;
  if (!options.local && localOnly) {
    return fail("local platform options need --local, --data or --state");
  }
  // This fills in the default after the loop, since dataGiven and not the path tells whether
  // --data was used.
  if (!dataGiven) options.dataPath = shippedCatalog.string();
  // The number is parsed last, so a wrong mode is reported before a bad port. Without the option,
  // signInPort keeps its default.
  if (!port.empty()) {
    Result<int> number = portNumber(port);
    if (!number) return std::unexpected(number.error());
    options.signInPort = *number;
  }
  return result;
}

}  // namespace tavori::devplatform
