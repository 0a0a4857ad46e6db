#include "options.h"

#include <string_view>

namespace tavori::devplatform {

namespace {

constexpr const char* kDefaultNatsUrl = "nats://127.0.0.1:4222";

}  // namespace

std::string usageText() {
  return R"(Usage: tavori-devplatform --creds FILE [options]

A local stand-in for the Tavori platform's request service. It answers the requests that
arrive on <organization>.temporal/starter with the replies of a script, one request at a time.

Options:
  --nats-url URL   NATS server (default: $NATS_URL, or nats://127.0.0.1:4222)
  --creds FILE     NATS user credentials file (required)
  --script FILE    JSON script: {"replies": [entry, ...]}
  --record FILE    append every request received to FILE, one JSON line each:
                   {"subject": ..., "payload": ..., "payload_base64": ...}
  --help           print this help and exit

Script entries answer the requests in order; the last entry repeats:
  {"reply": TEXT} or {"reply_base64": BASE64}   the reply payload
  {"no_reply": true}                            never answer
  "delay_ms": N                                 wait N ms before replying
  "publish": {"subject": S, "payload": TEXT (or "payload_base64"), "timeout_ms": N}
                   after replying, deliver one message on S as soon as somebody subscribes
                   to it (give up after N ms, default 20000)
Without a script every request gets {"success":false,"error":"no script"}.

Prints "ready" once it listens; stops on SIGTERM or SIGINT.
)";
}

Result<CommandLine> parseCommandLine(std::span<const char* const> args, const char* envNatsUrl) {
  CommandLine result;
  result.options.natsUrl =
      envNatsUrl != nullptr && *envNatsUrl != '\0' ? envNatsUrl : kDefaultNatsUrl;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      continue;
    }
    std::string_view name = arg.substr(0, arg.find('='));
    std::string* target = nullptr;
    if (name == "--nats-url") {
      target = &result.options.natsUrl;
    } else if (name == "--creds") {
      target = &result.options.credsPath;
    } else if (name == "--script") {
      target = &result.options.scriptPath.emplace();
    } else if (name == "--record") {
      target = &result.options.recordPath.emplace();
    } else {
      return fail("unknown option: " + std::string(arg));
    }
    if (name.size() < arg.size()) {
      *target = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      *target = args[++i];
    } else {
      return fail("option " + std::string(name) + " needs a value");
    }
    if (target->empty()) return fail("option " + std::string(name) + " needs a value");
  }
  if (!result.help && result.options.credsPath.empty()) return fail("option --creds is required");
  return result;
}

}  // namespace tavori::devplatform
