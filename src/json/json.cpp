#include "json/json.h"

#include <simdjson.h>

#include <algorithm>

namespace tavori::json {

namespace {

constexpr auto kReplaceInvalidUtf8 = nlohmann::json::error_handler_t::replace;

std::string parseErrorText(const nlohmann::json::parse_error& error) {
  std::string text = error.what();
  if (text.find("unexpected end of input") != std::string::npos) {
    return "unexpected end of JSON input";
  }
  size_t prefixEnd = text.find("] ");
  return prefixEnd == std::string::npos ? text : text.substr(prefixEnd + 2);
}

std::string_view trimJsonSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The kind of a well-formed JSON value, as decoding errors name it.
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

std::unexpected<Error> typeMismatch(std::string_view raw, std::string_view field,
                                    std::string_view type) {
  return fail("json: cannot unmarshal " + std::string(kindOf(raw)) + " into field \"" +
              std::string(field) + "\" of type " + std::string(type));
}

// The exact text of a value: objects and arrays whole, scalars as their token.
simdjson::simdjson_result<std::string_view> rawText(simdjson::ondemand::value& value) {
  simdjson::ondemand::json_type type;
  if (auto error = value.type().get(type)) return error;
  if (type == simdjson::ondemand::json_type::object) {
    simdjson::ondemand::object object;
    if (auto error = value.get_object().get(object)) return error;
    return object.raw_json();
  }
  if (type == simdjson::ondemand::json_type::array) {
    simdjson::ondemand::array array;
    if (auto error = value.get_array().get(array)) return error;
    return array.raw_json();
  }
  return value.raw_json_token();
}

// Deeper values are refused, so that nothing that walks a value can exhaust the stack.
constexpr int kMaxDepth = 10000;

// The deepest nesting of arrays and objects in well-formed JSON text.
int nestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string dump(const Value& value) { return value.dump(-1, ' ', false, kReplaceInvalidUtf8); }

std::string dump(const Ordered& value) {
  return value.dump(-1, ' ', false, kReplaceInvalidUtf8);
}

Result<void> validate(std::string_view text) {
  if (!Value::accept(text)) {
    try {
      (void)Value::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
      return fail(parseErrorText(error));
    }
  }
  if (nestingDepth(text) > kMaxDepth) return fail("exceeded max depth");
  return {};
}

Result<Value> parse(std::string_view text) {
  if (nestingDepth(text) > kMaxDepth) {
    Result<void> valid = validate(text);
    return std::unexpected(valid ? Error{"exceeded max depth"} : valid.error());
  }
  try {
    return Value::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    return fail(parseErrorText(error));
  }
}

Result<std::map<std::string, std::string>> objectMembers(std::string_view text,
                                                         std::string_view what) {
  if (Result<void> valid = validate(text); !valid) return std::unexpected(valid.error());
  std::string_view value = trimJsonSpace(text);
  std::map<std::string, std::string> members;
  if (value == "null") return members;
  if (value.front() != '{') {
    return fail("json: cannot unmarshal " + std::string(kindOf(value)) + " into " +
                std::string(what));
  }

  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(value);
  simdjson::ondemand::document doc;
  simdjson::ondemand::object object;
  auto error = parser.iterate(padded).get(doc);
  if (!error) error = doc.get_object().get(object);
  for (auto field : object) {
    if (error) break;
    std::string_view key;
    std::string_view raw;
    simdjson::ondemand::value value;
    error = field.unescaped_key().get(key);
    if (!error) error = field.value().get(value);
    if (!error) error = rawText(value).get(raw);
    if (!error) members[std::string(key)] = std::string(trimJsonSpace(raw));
  }
  if (error) return fail(std::string("json: ") + simdjson::error_message(error));
  return members;
}

Result<std::string> readString(std::string_view raw, std::string_view field) {
  if (raw.empty() || raw == "null") return std::string();
  if (raw.front() != '"') return typeMismatch(raw, field, "string");
  Result<Value> value = parse(raw);
  if (!value) return std::unexpected(value.error());
  return value->get<std::string>();
}

Result<bool> readBool(std::string_view raw, std::string_view field) {
  if (raw.empty() || raw == "null") return false;
  if (raw == "true") return true;
  if (raw == "false") return false;
  return typeMismatch(raw, field, "bool");
}

Result<Value> readArray(std::string_view raw, std::string_view field) {
  if (raw.empty() || raw == "null") return Value::array();
  if (raw.front() != '[') return typeMismatch(raw, field, "array");
  return parse(raw);
}

}  // namespace tavori::json
