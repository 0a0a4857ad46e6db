/*
 * Starts the platform as a child process and reads back what it recorded. Both public ways to
 * start end in launch, which adds the record option, waits for the child to print "ready" and
 * moves the temporary directory and the process into the returned object. Nothing about requests
 * is held in memory: requests() parses the record file anew on each call. The functions at the end
 * build the JSON that a script is made of.
 */
#include "dev_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base64.h"

namespace tavori::rig {

namespace {

// Used both for the --record option and for reading back, so that the two cannot name different
// files.
std::filesystem::path recordFile(const TempDir& dir) { return dir.path() / "requests.jsonl"; }

}  // namespace

Result<DevPlatform> DevPlatform::start(const std::string& natsUrl, const nlohmann::json& script,
                                       const Environment& env) {
  // Only a JSON null means no script; an empty object is still written to script.json and passed
  // on as {}.
  if (script.is_null()) return launch(natsUrl, TempDir(), {}, env);
  return startWithScriptText(natsUrl, script.dump(), env);
}

Result<DevPlatform> DevPlatform::startWithScriptText(const std::string& natsUrl,
                                                     std::string_view scriptText,
                                                     const Environment& env) {
  TempDir dir;
  std::filesystem::path scriptFile = dir.write("script.json", scriptText);
  return launch(natsUrl, std::move(dir), {"--script", scriptFile.string()}, env);
}

Result<DevPlatform> DevPlatform::launch(const std::string& natsUrl, TempDir dir,
                                        std::vector<std::string> extraArgs,
                                        const Environment& env) {
  std::vector<std::string> args = {"--record", recordFile(dir).string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  Result<Process> process =
      startUntilReady(devPlatformCommand(natsUrl, args, env), dir.path() / "devplatform.log");
  if (!process) return std::unexpected(process.error());
  return DevPlatform(std::move(dir), std::move(*process));
}

Command devPlatformCommand(const std::string& natsUrl, const std::vector<std::string>& args,
                           const Environment& env) {
  Command command{TAVORI_DEVPLATFORM_BINARY,
                  {"--nats-url", natsUrl, "--creds", fixturePath("devplatform.creds").string()},
                  {}};
  command.args.insert(command.args.end(), args.begin(), args.end());
  // PATH, and the sanitizers' settings for instrumented builds.
  for (const char* name : {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    // A variable that is not set here is left out of the command's environment, not passed as
    // empty.
    if (const char* value = std::getenv(name)) command.env[name] = value;
  }
  // Applied last, so that a caller's value replaces an inherited one of the same name.
  for (const auto& [name, value] : env) command.env[name] = value;
  return command;
}

Result<Process> startUntilReady(const Command& command, const std::filesystem::path& log) {
  Result<Process> process = startDevPlatform(command, log);
  if (!process) return std::unexpected(process.error());
  // On failure the child has already been stopped by waitUntilReady, so nothing is left to end
  // here.
  TRY(waitUntilReady(*process, log));
  return std::move(*process);
}

Result<Process> startDevPlatform(const Command& command, const std::filesystem::path& log) {
  return Process::start(command, {}, {log});
}

Result<void> waitUntilReady(Process& process, const std::filesystem::path& log) {
  Result<std::string> line = process.readLine(kStartLimit);
  // Both no line within the limit and a wrong first line count as failure. A child that prints
  // "starting" gives: it printed "starting".
  if (!line || *line != "ready") {
    // Stopped before the log is read, so that the text includes what the child wrote while ending.
    // The log is copied into the error because launch gives up its directory when it returns one.
    process.stop();
    return fail("tavori-devplatform did not become ready: " +
                (line ? "it printed \"" + *line + "\"" : line.error().message) + "\n" +
                readFile(log).value_or(""));
  }
  return {};
}

void PrintTo(const RecordedRequest& request, std::ostream* os) {
  *os << request.subject << " " << ::testing::PrintToString(request.payload);
}

std::vector<RecordedRequest> DevPlatform::requests() const {
  std::vector<RecordedRequest> requests;
  // A record file that cannot be read counts as no requests, without failing the test.
  std::string text = readFile(recordFile(dir_)).value_or("");
  // A line without its line break is still being written.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = text.substr(start, end - start);
    // With exceptions off, invalid JSON gives a discarded value. That is not an object, so the
    // payload stays unset and the line is reported below.
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    std::optional<std::string> payload;
    if (entry.is_object() && entry.contains("payload_base64") &&
        entry["payload_base64"].is_string()) {
      payload = base64Decode(entry["payload_base64"].get<std::string>());
    }
    // A payload is set only when the entry is an object, so looking up the subject is valid here.
    if (!payload || !entry.contains("subject") || !entry["subject"].is_string()) {
      ADD_FAILURE() << "malformed record line: " << line;
      continue;
    }
    requests.push_back({entry["subject"].get<std::string>(), *payload});
  }
  return requests;
}

nlohmann::json script(std::vector<nlohmann::json> entries) {
  return {{"replies", std::move(entries)}};
}

// Base64 because the script is written with dump(), which throws on a string that is not valid
// UTF-8, while a payload may be any bytes.
nlohmann::json reply(std::string_view payload) { return {{"reply_base64", base64Encode(payload)}}; }

// The argument is inserted as it stands, so it must be complete JSON: null gives
// {"success":true,"response":null}, and a string must bring its own quotes.
std::string okReply(const std::string& cliResponse) {
  return R"({"success":true,"response":)" + cliResponse + "}";
}

std::string signInUrlReply() {
  return okReply(R"({"response":{"url":")" + kSignInUrl + R"(","uuid":")" + kSignInInbox +
                 R"("}})");
}

// The subject published to is the one signInUrlReply hands out as uuid, so a client listening
// there gets the token.
nlohmann::json signInScript(const std::string& token, int64_t delayMs) {
  return script({nlohmann::json{{"reply", signInUrlReply()},
                                {"publish",
                                 {{"subject", kSignInInbox},
                                  {"payload", token},
                                  {"timeout_ms", 20000},
                                  {"delay_ms", delayMs}}}}});
}

}  // namespace tavori::rig
