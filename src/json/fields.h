#pragma once

// Reading a JSON object into a record through a table of its members: each member the table
// names is decoded into its field by the field's reader; the other members are ignored, or
// only collected into the map of members present.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json/json.h"

namespace tavori::json {

// How one member reaches its field. `decode` takes the member's raw text, as objectMembers
// finds it, and its key, which the error for a value of another type names; `shown` gives the
// field's value back as the map of members shows it.
struct FieldReader {
  std::function<Result<void>(std::string_view raw, std::string_view key)> decode;
  std::function<Result<Value>()> shown;
};

// A record's members by key, each with the reader of its field.
using Fields = std::map<std::string, FieldReader, std::less<>>;

// Null reads as the empty value.
FieldReader boolField(bool& field);
FieldReader textField(std::string& field);
FieldReader arrayField(Value& field);
// A list of texts; a null element reads as the empty text.
FieldReader textListField(std::vector<std::string>& field);
// The exact text received, null as "null", for a later reader or for printing unchanged.
FieldReader rawField(std::string& field);

// Decodes the members of the object in `text` that `fields` names into their fields, in key
// order; a member of the wrong type fails the whole reading. Null reads as an object without
// members; `what` names the record in the error for any other value that is not an object.
Result<void> readFields(std::string_view text, std::string_view what, const Fields& fields);

// The same, giving back the map of the members present: those that `fields` names as decoded
// into their fields, the others as they came.
Result<Value> readFieldsAndMembers(std::string_view text, std::string_view what,
                                   const Fields& fields);

}  // namespace tavori::json
