#pragma once

// Reading the members of hand-written JSON documents (the catalog, workflow definitions) with
// error texts that say where the document is wrong. Failures throw FieldError; the modules
// that use these turn it into an Error at their boundary (common::thrownAsResult).

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace tavori::devplatform::catalog::fields {

struct FieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The text without the UTF-8 byte order mark that an editor may put before it: no part of the
// document.
inline std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// The document's value. A byte order mark is no part of it; the rest is read as all JSON text
// is (a NUL byte anywhere, or nesting deeper than values may be, is refused).
inline Result<nlohmann::json> parseDocument(std::string_view text) {
  return tavori::json::parse(withoutByteOrderMark(text));
}

[[noreturn]] inline void wrong(const std::string& where, const std::string& what) {
  throw FieldError(where + ": " + what);
}

inline void requireObject(const nlohmann::json& value, const std::string& where) {
  if (!value.is_object()) wrong(where, "must be an object");
}

// A text member; absent gives "" unless it is required.
inline std::string text(const nlohmann::json& object, const char* key, const std::string& where,
                        bool required = false) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    if (required) wrong(where, std::string("\"") + key + "\" is missing");
    return "";
  }
  if (!found->is_string()) wrong(where, std::string("\"") + key + "\" must be a string");
  std::string value = found->get<std::string>();
  if (required && value.empty()) wrong(where, std::string("\"") + key + "\" must not be empty");
  return value;
}

// An array of texts; absent gives an empty list.
inline std::vector<std::string> texts(const nlohmann::json& object, const char* key,
                                      const std::string& where) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  std::string what = std::string("\"") + key + "\" must be an array of strings";
  if (!found->is_array()) wrong(where, what);
  std::vector<std::string> values;
  for (const nlohmann::json& element : *found) {
    if (!element.is_string()) wrong(where, what);
    values.push_back(element.get<std::string>());
  }
  return values;
}

// An array member (absent: empty); each element goes to `each` with its place for errors.
template <typename Each>
void forEach(const nlohmann::json& object, const char* key, const std::string& where, Each each) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return;
  if (!found->is_array()) wrong(where, std::string("\"") + key + "\" must be an array");
  for (size_t i = 0; i < found->size(); ++i) {
    each((*found)[i], where + "." + key + "[" + std::to_string(i) + "]");
  }
}

}  // namespace tavori::devplatform::catalog::fields
