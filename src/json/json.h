#pragma once

// The JSON facade: values, compact text, and the exact raw text of an object's members.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tavori::json {

using Value = nlohmann::json;            // object members sorted by key
using Ordered = nlohmann::ordered_json;  // object members in the order they were set

// Compact text, no trailing line break; invalid UTF-8 in strings becomes U+FFFD. A value made
// by `raw` is written as its text.
std::string dump(const Value& value);
std::string dump(const Ordered& value);

// A value that `dump` writes as the given JSON text, compacted: member order, duplicate keys,
// number spellings and string escapes stay as written. `text` must be well-formed (`validate`).
Value raw(std::string_view text);

// Well-formed JSON text without the white space outside its strings. Other text gives some
// text, never read beyond its end.
std::string compact(std::string_view text);

// The text with each ill-formed UTF-8 sequence inside its strings replaced by U+FFFD, one for
// each maximal subpart, as decoders replace them; every other byte stays as it was.
std::string replaceInvalidUtf8(std::string_view text);

// Whether the whole text is well-formed UTF-8: no stray or missing continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF. What the user gives is checked with it,
// since input is never changed on its way (the JSON text would carry U+FFFD instead).
bool isValidUtf8(std::string_view text);

// Checks that `text` is exactly one well-formed JSON value. Errors read like
// "unexpected end of JSON input"; a number beyond the range of a double is refused too
// ("number overflow parsing '1e400'"), since no reader could hold it, and so is text holding
// a NUL byte anywhere.
Result<void> validate(std::string_view text);

// True when the text nests arrays and objects deeper than values may be (10000 levels), which
// `validate` and `parse` refuse with "exceeded max depth".
bool tooDeep(std::string_view text);

// Copying a value or writing its text form recurses once per level, and values may be as deep
// as the nesting limit: that needs more stack than some systems let a process have (it crashed
// under a 2 MiB limit). Runs `body` where the stack is big enough for it and returns what `body`
// returns: on the main thread when its stack limit allows it or can be raised so far (the soft
// limit is raised then), else on a thread with a stack of its own; where no thread can be
// started, on this one.
int runWithStackForDeepValues(const std::function<int()>& body);

// Parses one JSON value, with the errors of `validate`.
Result<Value> parse(std::string_view text);

// Parses a payload that holds a value of `kind` (an object, array, string, boolean or number):
// null reads as that kind's empty value, and a value of another kind fails with
// "json: cannot unmarshal <its kind> into <into>".
Result<Value> parseAs(std::string_view payload, Value::value_t kind, std::string_view into);

// The members of a JSON object, each as its exact raw text (a string member keeps its quotes).
// A key given twice keeps its later value. `what` names the expected record in the error for
// a value that is not an object.
Result<std::map<std::string, std::string>> objectMembers(std::string_view text,
                                                         std::string_view what);

// The elements of a JSON array, each as its exact raw text; null has none. `what` names the
// expected value in the error for a value that is not an array.
Result<std::vector<std::string>> arrayElements(std::string_view text, std::string_view what);

// The member `key` of an object, null when it has none.
Value memberOrNull(const Value& object, std::string_view key);

// The kind of a well-formed JSON value's text, as decoding errors name it: "object", "array",
// "string", "bool", "null" or "number".
std::string_view kindOf(std::string_view raw);
// Raw text in a std::string, which would convert to a Value as readily as to a string_view.
inline std::string_view kindOf(const std::string& raw) { return kindOf(std::string_view(raw)); }
// The kind of a value, in the same words.
std::string_view kindOf(const Value& value);

// A value of another kind than expected: "json: cannot unmarshal <kind> into <into>", and for
// a record's member, "... into field "<key>" of type <type>".
std::unexpected<Error> cannotUnmarshal(std::string_view kind, std::string_view into);
std::unexpected<Error> cannotUnmarshalField(std::string_view kind, std::string_view key,
                                            std::string_view type);

// Typed readers of one raw member as found by objectMembers; null reads as the empty value.
// `field` names the member in the error for a value of another type.
Result<std::string> readString(std::string_view raw, std::string_view field);
Result<bool> readBool(std::string_view raw, std::string_view field);
Result<Value> readArray(std::string_view raw, std::string_view field);

}  // namespace tavori::json
