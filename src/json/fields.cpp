/*
 * Fills a record from a JSON object's text through a table that maps each key to two closures: one
 * decodes the member into its field, the other reads the field back as a value. The closures hold
 * references to the fields, so the record must outlive the table. Both public readers share
 * readInto, which stops at the first error; fields decoded before it keep their new values.
 */
#include "json/fields.h"

#include <utility>

namespace tavori::json {

namespace {

template <typename T>
Result<void> assign(Result<T> value, T& field) {
  // On an error this returns before the assignment, so the field keeps what it held.
  field = TRY_VALUE(std::move(value));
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
  Value array = TRY_VALUE(readArray(raw, key));
  std::vector<std::string> texts;
  for (const Value& element : array) {
    // ["a", null] gives "a" and "", while ["a", 1] fails as a whole and the texts gathered so far
    // are dropped.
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
  for (const auto& [key, raw] : TRY_VALUE(objectMembers(text, what))) {
    auto field = fields.find(key);
    if (field != fields.end()) TRY(field->second.decode(raw, key));
    // With a map wanted, shown() runs after decode, so the map gets what the field now holds: a
    // null inside a text list appears as "". Members outside the table are parsed from their raw
    // text only in this case.
    if (members == nullptr) continue;
    (*members)[key] = TRY_VALUE(field != fields.end() ? field->second.shown() : parse(raw));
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
  // The raw view is copied because the field may outlive the text being read. No type is checked,
  // so the key goes unused, and parsing waits until the value is shown.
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
  // Starts as an empty object so that input without members gives {} and not null.
  Value members = Value::object();
  TRY(readInto(text, what, fields, &members));
  return members;
}

}  // namespace tavori::json
