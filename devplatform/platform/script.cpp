/*
 * Turns a JSON script into the list of replies that next() hands out, one per call. loadScript
 * reads the file and passes its text to parseScript, which checks the outer object and sends each
 * element of "replies" through parseEntry and, for a nested message, parsePublication. Errors come
 * back as values and gain their place on the way up, so a bad field is reported by file path,
 * entry index and key.
 */
#include "script.h"

#include "catalog/fields.h"
#include "encoding/base64.h"
#include "fs/files.h"

namespace tavori::devplatform::platform {

namespace fields = catalog::fields;

namespace {

using nlohmann::json;

// Exact bytes from `object[key]` (text) or `object[key + "_base64"]`; none when both are absent.
Result<std::optional<std::string>> bytesMember(const json& object, const std::string& key,
                                               const std::string& where) {
  auto text = object.find(key);
  // A JSON string holds Unicode text, so arbitrary bytes need the base64 form. Giving both is
  // refused rather than letting one win.
  auto encoded = object.find(key + "_base64");
  if (text != object.end() && encoded != object.end()) {
    return fail(where + ": give either \"" + key + "\" or \"" + key + "_base64\"");
  }
  if (text != object.end()) {
    if (!text->is_string()) return fail(where + ": \"" + key + "\" must be a string");
    return text->get<std::string>();
  }
  if (encoded != object.end()) {
    if (!encoded->is_string()) return fail(where + ": \"" + key + "_base64\" must be a string");
    Result<std::string> bytes = encoding::decodeBase64(encoded->get_ref<const std::string&>());
    if (!bytes) return fail(where + ": \"" + key + "_base64\": " + bytes.error().message);
    return *bytes;
  }
  return std::optional<std::string>{};
}

Result<int64_t> millisecondsMember(const json& object, const char* key, int64_t fallback,
                                   const std::string& where) {
  auto found = object.find(key);
  if (found == object.end()) return fallback;
  // An integer too large for int64_t is held unsigned and turns negative in the conversion, so
  // 9223372036854775808 is refused here too.
  if (!found->is_number_integer() || found->get<int64_t>() < 0) {
    return fail(where + ": \"" + key + "\" must be a non-negative integer");
  }
  return found->get<int64_t>();
}

Result<Publication> parsePublication(const json& object, const std::string& where) {
  if (!object.is_object()) return fail(where + ": must be an object");
  Publication publication;
  auto subject = object.find("subject");
  if (subject == object.end() || !subject->is_string() ||
      subject->get_ref<const std::string&>().empty()) {
    return fail(where + ": \"subject\" must be a non-empty string");
  }
  publication.subject = subject->get<std::string>();
  publication.payload = TRY_VALUE(bytesMember(object, "payload", where)).value_or("");
  // The fallback is the struct's own default, 20000, read before the assignment replaces it.
  publication.timeoutMs =
      TRY_VALUE(millisecondsMember(object, "timeout_ms", publication.timeoutMs, where));
  publication.delayMs = TRY_VALUE(millisecondsMember(object, "delay_ms", 0, where));
  return publication;
}

Result<ScriptEntry> parseEntry(const json& object, const std::string& where) {
  if (!object.is_object()) return fail(where + ": must be an object");
  ScriptEntry entry;
  entry.reply = TRY_VALUE(bytesMember(object, "reply", where));
  auto noReply = object.find("no_reply");
  bool silent = noReply != object.end() && noReply->is_boolean() && noReply->get<bool>();
  if (noReply != object.end() && !noReply->is_boolean()) {
    return fail(where + ": \"no_reply\" must be a boolean");
  }
  // Equal means both or neither: a reply together with "no_reply": true is refused, and so is
  // "no_reply": false without a reply. An empty reply string still counts as a reply.
  if (silent == entry.reply.has_value()) {
    return fail(where + ": give exactly one of \"reply\", \"reply_base64\", \"no_reply\": true");
  }
  entry.delayMs = TRY_VALUE(millisecondsMember(object, "delay_ms", 0, where));
  if (auto publish = object.find("publish"); publish != object.end()) {
    entry.publish = TRY_VALUE(parsePublication(*publish, where + ".publish"));
  }
  return entry;
}

}  // namespace

// This single entry repeats for each request and keeps entries_ non-empty, which next() depends
// on.
Script::Script()
    : entries_{ScriptEntry{.reply = R"({"success":false,"error":"no script"})",
                           .delayMs = 0,
                           .publish = std::nullopt}} {}

// With two entries, successive calls return index 0, 1, 1, 1. entries_ must hold at least one
// entry, since size() - 1 would wrap around on an empty list. The reference points into this
// Script, and used_ changes without a lock, so calls must not overlap.
const ScriptEntry& Script::next() {
  const ScriptEntry& entry = entries_[std::min(used_, entries_.size() - 1)];
  ++used_;
  return entry;
}

Result<Script> parseScript(std::string_view text) {
  Result<json> parsed = fields::parseDocument(text);
  if (!parsed) return fail("script is not valid JSON");
  json& document = *parsed;
  if (!document.is_object() || !document.contains("replies") || !document["replies"].is_array()) {
    return fail("script must be an object with an array \"replies\"");
  }
  const json& replies = document["replies"];
  // An empty list has to stop here, because next() would have no last entry to repeat.
  if (replies.empty()) return fail("script has no replies");
  std::vector<ScriptEntry> entries;
  for (size_t i = 0; i < replies.size(); ++i) {
    entries.push_back(TRY_VALUE(parseEntry(replies[i], "replies[" + std::to_string(i) + "]")));
  }
  return Script(std::move(entries));
}

Result<Script> loadScript(const std::string& path) {
  fs::FileResult<std::string> text = fs::readFile(path);
  if (!text) return fail("cannot read script " + path + ": " + text.error().message());
  Result<Script> script = parseScript(*text);
  if (!script) return fail(path + ": " + script.error().message);
  return script;
}

}  // namespace tavori::devplatform::platform
