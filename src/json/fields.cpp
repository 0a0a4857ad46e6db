#include "json/fields.h"

#include <utility>

namespace tavori::json {

namespace {

template <typename T>
Result<void> assign(Result<T> value, T& field) {
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// A field decoded by `read`, and shown as the value it holds.
template <typename T>
FieldReader decodedField(T& field, Result<T> (*read)(std::string_view raw, std::string_view key)) {
  return {[&field, read](std::string_view raw, std::string_view key) {
            return assign(read(raw, key), field);
          },
          [&field]() -> Result<Value> { return Value(field); }};
}

Result<std::vector<std::string>> readTextList(std::string_view raw, std::string_view key) {
  Result<Value> array = readArray(raw, key);
  if (!array) return std::unexpected(array.error());
  std::vector<std::string> texts;
  for (const Value& element : *array) {
    if (!element.is_string() && !element.is_null()) {
      return cannotUnmarshalField(kindOf(element), key, "string");
    }
    texts.push_back(element.is_string() ? element.get<std::string>() : "");
  }
  return texts;
}

// Fills `members`, when given, with the map of the members present.
Result<void> readInto(std::string_view text, std::string_view what, const Fields& fields,
                      Value* members) {
  auto found = objectMembers(text, what);
  if (!found) return std::unexpected(found.error());
  for (const auto& [key, raw] : *found) {
    auto field = fields.find(key);
    if (field != fields.end()) {
      if (Result<void> read = field->second.decode(raw, key); !read) return read;
    }
    if (members == nullptr) continue;
    Result<Value> shown = field != fields.end() ? field->second.shown() : parse(raw);
    if (!shown) return std::unexpected(shown.error());
    (*members)[key] = std::move(*shown);
  }
  return {};
}

}  // namespace

FieldReader boolField(bool& field) { return decodedField(field, readBool); }
FieldReader textField(std::string& field) { return decodedField(field, readString); }
FieldReader arrayField(Value& field) { return decodedField(field, readArray); }
FieldReader textListField(std::vector<std::string>& field) {
  return decodedField(field, readTextList);
}

FieldReader rawField(std::string& field) {
  return {[&field](std::string_view raw, std::string_view) -> Result<void> {
            field = std::string(raw);
            return {};
          },
          [&field] { return parse(field); }};
}

Result<void> readFields(std::string_view text, std::string_view what, const Fields& fields) {
  return readInto(text, what, fields, nullptr);
}

Result<Value> readFieldsAndMembers(std::string_view text, std::string_view what,
                                   const Fields& fields) {
  Value members = Value::object();
  if (Result<void> read = readInto(text, what, fields, &members); !read) {
    return std::unexpected(read.error());
  }
  return members;
}

}  // namespace tavori::json
