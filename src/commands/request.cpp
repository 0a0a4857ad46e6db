/*
 * Carries a leaf command from its flags to its printed reply. checkBeforeRequest validates what
 * the user gave, textFlags and emailFlag build the request's entries, sendRequest sends them under
 * the names found in the command tree, and printFormatted or printRaw shows the answer. Errors
 * pass upward as Result, so the first failing step ends the chain. JSON output mode moves side
 * messages to standard error, leaving standard output to the answer.
 */
#include "commands/request.h"

#include "identity/profile.h"
#include "json/json.h"
#include "render/document.h"
#include "render/print.h"
#include "terminal/progress.h"

namespace tavori::commands {

namespace {

// The flag values given on the command line; a flag not given holds its default.
Result<void> checkFlagsUtf8(const cli::Command& command) {
  for (const auto& [name, flag] : command.flags()) {
    if (!flag.changed) continue;
    const std::string what = "flag --" + name;
    if (flag.declared.type == cli::FlagType::String) TRY(checkUtf8(flag.stringValue, what));
    if (flag.declared.type == cli::FlagType::StringList) {
      // Each element is checked on its own; the error names the flag, not the element.
      for (const std::string& value : flag.listValue) TRY(checkUtf8(value, what));
    }
  }
  return {};
}

}  // namespace

Result<void> checkProfile() {
  // An invalid profile name fails inside TRY_VALUE; with no profile in use there is no recorded
  // server to compare, so the check passes.
  if (!TRY_VALUE(identity::profile())) return {};
  // Called only for its error: the resulting address is dropped.
  TRY(channel::serverUrl({.server = identity::recordedServer()}));
  return {};
}

Result<void> checkBeforeRequest(const cli::Call& call) {
  // The checks stop at the first failure, so a profile error is reported before a bad format or
  // flag.
  TRY(checkProfile());
  TRY(refuseUnreadable(call.streams.format));
  TRY(checkFlagsUtf8(call.command));
  // Only a command that takes exactly one argument reads it; the words others are given are
  // ignored, and go nowhere.
  if (call.command.rule == cli::PositionalRule::ExactlyOne) {
    for (const std::string& arg : call.args) TRY(checkUtf8(arg, "the argument"));
  }
  return {};
}

Result<void> checkUtf8(std::string_view text, const std::string& what) {
  if (json::isValidUtf8(text)) return {};
  return fail(what + " is not valid UTF-8 text");
}

Result<wire::FlagsRepresentation> textFlags(const cli::Command& command,
                                            std::initializer_list<const char*> names) {
  wire::FlagsRepresentation flags = wire::FlagsRepresentation::object();
  // A flag that was not typed still gets an entry, holding its default.
  for (const char* name : names) flags[name] = TRY_VALUE(command.getString(name));
  return flags;
}

Result<wire::FlagsRepresentation> emailFlag(const identity::Session& session) {
  return wire::MakeFlag("email", TRY_VALUE(session.email()));
}

// The command must sit under a group, because parent() is dereferenced for the group's name.
Result<wire::CliResponse> sendRequest(const cli::Call& call, const identity::Session& session,
                                      std::optional<wire::FlagsRepresentation> flags,
                                      int64_t timeoutMs) {
  const std::string& group = call.command.parent()->name();
  // Stays in scope until the reply or the failure is in hand, and writes to standard error so that
  // standard output holds no waiting text.
  terminal::Progress waiting(
      call.streams.err, "waiting for the platform (" + group + " " + call.command.name() + ")…");
  return channel::SendToNatsWithTimeout(session, {sideStream(call), call.streams.debug.echoWire},
                                        group, call.command.name(), std::move(flags), timeoutMs);
}

Result<wire::CliResponse> sendRequest(const cli::Call& call,
                                      std::optional<wire::FlagsRepresentation> flags,
                                      int64_t timeoutMs) {
  // The temporary session lives until the full call returns, so passing it by reference is valid.
  return sendRequest(call, identity::loadSession(), std::move(flags), timeoutMs);
}

Result<void> printFormatted(const cli::Call& call, const wire::CliResponse& resp) {
  return call.streams.jsonOutput() ? render::PrintDocument(resp, call.streams)
                                   : render::PrintFormatted(resp, call.streams);
}

// For handlers that already loaded a session, for example to read the email from it, so the
// identity is not read twice.
Result<void> sendAndPrint(const cli::Call& call, const identity::Session& session,
                          std::optional<wire::FlagsRepresentation> flags) {
  return printFormatted(call, TRY_VALUE(sendRequest(call, session, std::move(flags))));
}

Result<void> sendAndPrint(const cli::Call& call, std::optional<wire::FlagsRepresentation> flags) {
  return printFormatted(call, TRY_VALUE(sendRequest(call, std::move(flags))));
}

void printRaw(const cli::Call& call, const wire::CliResponse& resp) {
  // In JSON output an absent payload becomes "null", so a reader still gets one valid value; in
  // text output an empty payload prints just the line feed.
  if (call.streams.jsonOutput()) return printDocument(call, resp.response, "null");
  call.print(resp.response + "\n");
}

void printDocument(const cli::Call& call, std::string_view raw, std::string_view whenNull) {
  render::printRawDocument(call.streams.out, raw, whenNull);
}

std::FILE* sideStream(const cli::Call& call) {
  return call.streams.jsonOutput() ? call.streams.err : call.streams.out;
}

}  // namespace tavori::commands
