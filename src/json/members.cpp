// The exact raw text of a JSON object's members. The text is validated first, so finding where
// each member's value begins and ends needs no more than skipping strings and brackets; keys
// are unescaped by the JSON library.

#include "json/json.h"
#include "json/scan.h"

namespace tavori::json {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(std::string_view text, size_t& at) {
  while (at < text.size() && isSpace(text[at])) ++at;
}

void skipValue(std::string_view text, size_t& at) {
  if (text[at] == '"') {
    at = endOfString(text, at);
    return;
  }
  if (text[at] != '{' && text[at] != '[') {  // a number or a literal
    while (at < text.size() && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' &&
           text[at] != ']') {
      ++at;
    }
    return;
  }
  int depth = 0;
  do {
    char c = text[at];
    if (c == '"') {
      at = endOfString(text, at);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    ++at;
  } while (depth > 0);
}

}  // namespace

Result<std::map<std::string, std::string>> objectMembers(std::string_view text,
                                                         std::string_view what) {
  TRY(validate(text));
  size_t at = 0;
  skipSpace(text, at);
  std::map<std::string, std::string> members;
  if (text[at] == 'n') return members;  // null
  if (text[at] != '{') {
    return cannotUnmarshal(kindOf(text.substr(at)), what);
  }
  ++at;
  skipSpace(text, at);
  while (text[at] != '}') {
    size_t keyStart = at;
    at = endOfString(text, at);
    std::string key = Value::parse(text.substr(keyStart, at - keyStart)).get<std::string>();
    skipSpace(text, at);
    ++at;  // the colon
    skipSpace(text, at);
    size_t valueStart = at;
    skipValue(text, at);
    members[key] = std::string(text.substr(valueStart, at - valueStart));  // a later key wins
    skipSpace(text, at);
    if (text[at] == ',') {
      ++at;
      skipSpace(text, at);
    }
  }
  return members;
}

Result<std::vector<std::string>> arrayElements(std::string_view text, std::string_view what) {
  if (Result<void> valid = validate(text); !valid) return std::unexpected(valid.error());
  size_t at = 0;
  skipSpace(text, at);
  std::vector<std::string> elements;
  if (text[at] == 'n') return elements;  // null
  if (text[at] != '[') return cannotUnmarshal(kindOf(text.substr(at)), what);
  ++at;
  skipSpace(text, at);
  while (text[at] != ']') {
    size_t start = at;
    skipValue(text, at);
    elements.emplace_back(text.substr(start, at - start));
    skipSpace(text, at);
    if (text[at] == ',') {
      ++at;
      skipSpace(text, at);
    }
  }
  return elements;
}

}  // namespace tavori::json
