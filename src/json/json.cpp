#include "json/json.h"

#include <algorithm>
#include <cstdint>

#include "json/scan.h"

namespace tavori::json {

namespace {

constexpr auto kReplaceInvalidUtf8 = nlohmann::json::error_handler_t::replace;

// Whether `text`, refused with `error`, is a value cut short. The parser then stopped where the
// text ends (its byte positions count from 1, so one past the last byte), and a line break
// added stops it again at the new end. A token left unfinished (a string without its closing
// quote, "tru", "1.", "-") stops it at the line break instead, which nothing unfinished takes.
// Decided from the position and the input alone, since the parser's wording for this differs
// between its versions ("unexpected end of input", "attempting to parse an empty input").
bool endsTooEarly(std::string_view text, const nlohmann::json::parse_error& error) {
  if (error.byte != text.size() + 1) return false;
  try {
    Value ignored = Value::parse(std::string(text) + '\n');
  } catch (const nlohmann::json::parse_error& longer) {
    return longer.byte == text.size() + 2;
  } catch (const nlohmann::json::exception&) {
  }
  return false;
}

// A parse error, or a number beyond the range of a double ("number overflow parsing '1e400'"):
// the parser's message without its "[json.exception.parse_error.101] " prefix, and always
// "unexpected end of JSON input" for a value cut short, whatever the parser's words for it.
std::string parseErrorText(std::string_view text, const nlohmann::json::exception& error) {
  constexpr int kSyntaxError = 101;
  const auto* syntaxError = dynamic_cast<const nlohmann::json::parse_error*>(&error);
  if (syntaxError != nullptr && syntaxError->id == kSyntaxError &&
      endsTooEarly(text, *syntaxError)) {
    return "unexpected end of JSON input";
  }
  std::string message = error.what();
  size_t prefixEnd = message.find("] ");
  return prefixEnd == std::string::npos ? message : message.substr(prefixEnd + 2);
}

// Deeper values are refused, so that nothing that walks a value can exhaust the stack.
constexpr int kMaxDepth = 10000;

// The deepest nesting of arrays and objects in well-formed JSON text.
int nestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  for (size_t at = 0; at < text.size();) {
    char c = text[at];
    if (c == '"') {
      at = endOfString(text, at);
      continue;
    }
    if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    if (c == ']' || c == '}') --depth;
    ++at;
  }
  return deepest;
}

// Marks a binary value made by `raw`. Parsed JSON text never holds binary values, so nothing a
// user writes can pass for raw text.
constexpr std::uint64_t kRawTextSubtype = 0x7461766f7269;  // "tavori"

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

template <typename Json>
bool isRawText(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == kRawTextSubtype;
}

// The library's own compact form, but with raw text spliced in where `raw` put it.
template <typename Json>
void dumpInto(const Json& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (member != value.begin()) out += ',';
      out += Json(member.key()).dump(-1, ' ', false, kReplaceInvalidUtf8);
      out += ':';
      dumpInto(member.value(), out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (auto element = value.begin(); element != value.end(); ++element) {
      if (element != value.begin()) out += ',';
      dumpInto(*element, out);
    }
    out += ']';
  } else if (isRawText(value)) {
    const auto& bytes = value.get_binary();
    out.append(bytes.begin(), bytes.end());
  } else {
    out += value.dump(-1, ' ', false, kReplaceInvalidUtf8);
  }
}

}  // namespace

std::string_view kindOf(std::string_view raw) {
  switch (raw.empty() ? '\0' : raw.front()) {
    case '{':
      return "object";
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "bool";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

std::string_view kindOf(const Value& value) {
  switch (value.type()) {
    case Value::value_t::object:
      return "object";
    case Value::value_t::array:
      return "array";
    case Value::value_t::string:
      return "string";
    case Value::value_t::boolean:
      return "bool";
    case Value::value_t::null:
      return "null";
    default:
      return "number";
  }
}

std::unexpected<Error> cannotUnmarshal(std::string_view kind, std::string_view into) {
  return fail("json: cannot unmarshal " + std::string(kind) + " into " + std::string(into));
}

std::unexpected<Error> cannotUnmarshalField(std::string_view kind, std::string_view key,
                                            std::string_view type) {
  return cannotUnmarshal(kind, "field \"" + std::string(key) + "\" of type " + std::string(type));
}

Value memberOrNull(const Value& object, std::string_view key) {
  auto member = object.find(key);
  return member == object.end() ? Value() : *member;
}

std::string dump(const Value& value) {
  std::string out;
  dumpInto(value, out);
  return out;
}

std::string dump(const Ordered& value) {
  std::string out;
  dumpInto(value, out);
  return out;
}

Value raw(std::string_view text) {
  std::string compacted = compact(text);
  return Value::binary(Value::binary_t::container_type(compacted.begin(), compacted.end()),
                       kRawTextSubtype);
}

std::string compact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char c = text[at];
    if (c == '"') {  // white space inside a string stays
      size_t end = endOfString(text, at);
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    ++at;
  }
  return out;
}

bool tooDeep(std::string_view text) { return nestingDepth(text) > kMaxDepth; }

namespace {

// An error at the byte `at`, placed as the parser places its own (lines and columns from 1).
std::unexpected<Error> syntaxErrorAt(std::string_view text, size_t at, std::string_view what) {
  std::string_view before = text.substr(0, at);
  size_t lineStart = before.rfind('\n');
  lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  return fail("parse error at line " + std::to_string(line) + ", column " +
              std::to_string(at - lineStart + 1) + ": syntax error while parsing value - " +
              std::string(what));
}

// Text that the parser would misread: it skips a byte order mark (which readers of a member's
// raw text would stumble on), and takes a NUL for the end of the input, so that a value
// followed by a NUL and any bytes at all would pass. Neither belongs in JSON text: inside
// strings a NUL is escaped.
Result<void> refuseMisreadText(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    return syntaxErrorAt(text, 0, "a byte order mark cannot start JSON text");
  }
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return syntaxErrorAt(text, nul, "a NUL byte cannot appear in JSON text");
  }
  return {};
}

}  // namespace

Result<void> validate(std::string_view text) {
  if (Result<void> refused = refuseMisreadText(text); !refused) return refused;
  if (!Value::accept(text)) {
    try {
      Value ignored = Value::parse(text);  // throws with the reason
    } catch (const nlohmann::json::exception& error) {
      return fail(parseErrorText(text, error));
    }
  }
  if (nestingDepth(text) > kMaxDepth) return fail("exceeded max depth");
  return {};
}

Result<Value> parse(std::string_view text) {
  TRY(refuseMisreadText(text));
  if (nestingDepth(text) > kMaxDepth) {
    Result<void> valid = validate(text);
    return std::unexpected(valid ? Error{"exceeded max depth"} : valid.error());
  }
  try {
    return Value::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return fail(parseErrorText(text, error));
  }
}

Result<Value> parseAs(std::string_view payload, Value::value_t kind, std::string_view into) {
  Result<Value> value = parse(payload);
  if (!value) return value;
  Value empty(kind);
  if (value->is_null()) return empty;
  if (kindOf(*value) != kindOf(empty)) return cannotUnmarshal(kindOf(*value), into);
  return value;
}

Result<std::string> readString(std::string_view raw, std::string_view field) {
  if (raw.empty() || raw == "null") return std::string();
  if (raw.front() != '"') return cannotUnmarshalField(kindOf(raw), field, "string");
  return TRY_VALUE(parse(raw)).get<std::string>();
}

Result<bool> readBool(std::string_view raw, std::string_view field) {
  if (raw.empty() || raw == "null") return false;
  if (raw == "true") return true;
  if (raw == "false") return false;
  return cannotUnmarshalField(kindOf(raw), field, "bool");
}

Result<Value> readArray(std::string_view raw, std::string_view field) {
  if (raw.empty() || raw == "null") return Value::array();
  if (raw.front() != '[') return cannotUnmarshalField(kindOf(raw), field, "array");
  return parse(raw);
}

}  // namespace tavori::json
