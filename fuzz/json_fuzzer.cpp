// JSON text: validation, parsing, compaction and the raw text of object members, then the text
// form of the value and the table writer.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "json/json.h"
#include "render/table.h"
#include "render/text.h"

using namespace tavori;

namespace {

// The shortest form of a number reads back as the same number.
void checkNumberText(double number) {
  // NaN never compares equal to itself, so the equality below would abort on it even if its text
  // were right; infinities are skipped with it.
  if (!std::isfinite(number)) return;
  std::string text = render::formatNumber(number);
  fuzz::check(std::strtod(text.c_str(), nullptr) == number, "a number's text reads back the same");
}

// Holds the member lookup, which works on the text, against the parsed value of that same text.
// The caller passes only text that has already parsed.
void checkMembers(std::string_view text, const json::Value& value) {
  auto members = json::objectMembers(text, "record");
  if (!value.is_object()) {
    // For `null` the lookup must succeed with an empty list; for `[1]` or `7` it must fail.
    fuzz::check(value.is_null() ? members && members->empty() : !members,
                "only objects (and null) have members");
    return;
  }
  fuzz::check(members.has_value(), "an object's members are found");
  // When a key is repeated in the text, the list must still be as long as the parsed object, and
  // the raw text listed must match the value the object kept.
  fuzz::check(members->size() == value.size(), "every member is found once");
  for (const auto& [key, raw] : *members) {
    Result<json::Value> member = json::parse(raw);
    fuzz::check(member.has_value(), "a member's raw text is well-formed JSON");
    auto found = value.find(key);
    fuzz::check(found != value.end() && *found == *member, "a member's raw text is its value");
  }
}

// Drives the table with rows of uneven width: `[[1,2],3]` gives a row of two cells, then a row of
// one, and an object with three members gets a three-cell header over two-cell rows.
void writeTable(std::string_view text, const json::Value& value) {
  render::Table table(fuzz::sink());
  table.write(text);
  if (value.is_object()) {
    std::vector<json::Value> keys;
    for (const auto& member : value.items()) keys.push_back(member.key());
    table.header(keys);
    for (const auto& member : value.items()) table.row({member.key(), member.value()});
  } else if (value.is_array()) {
    for (const json::Value& element : value) {
      table.row(element.is_array() ? std::vector<json::Value>(element.begin(), element.end())
                                   : std::vector<json::Value>{element});
    }
  } else {
    table.row({value});
  }
  table.flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::text(data, size);
  fuzz::check(render::displayWidth(text) <= text.size(), "a byte is at most one code point");
  (void)json::kindOf(text);
  // The first bytes taken as a bit pattern reach doubles that JSON text would rarely spell. They
  // are copied because the input need not be aligned for a double.
  if (size >= sizeof(double)) {
    double number;
    std::memcpy(&number, data, sizeof number);
    checkNumberText(number);
  }

  Result<void> valid = json::validate(text);
  Result<json::Value> parsed = json::parse(text);
  fuzz::check(valid.has_value() == parsed.has_value(), "validate and parse agree");
  // The agreement checked above is what allows `parsed.error()` to be read here and `*parsed`
  // after this block.
  if (!valid) {
    fuzz::check(valid.error().message == parsed.error().message, "validate and parse say why");
    // Any bytes go through the table writer as they are.
    render::Table table(fuzz::sink());
    table.write(text);
    table.flush();
    return 0;
  }

  std::string compacted = json::compact(text);
  Result<json::Value> reread = json::parse(compacted);
  fuzz::check(reread && *reread == *parsed, "compact text reads as the same value");
  fuzz::check(json::compact(compacted) == compacted, "compact text is already compact");
  // This starts from the original text, not the compacted one, so writing raw text has to do the
  // compacting itself.
  std::string rawText = json::dump(json::raw(text));
  fuzz::check(rawText == compacted, "raw text is written compacted");
  // Raw text goes into larger documents (a request's flags): there it must read as itself.
  Result<json::Value> spliced = json::parse("[" + rawText + "]");
  // The size is tested before `front()`, which needs a non-empty array.
  fuzz::check(spliced && spliced->size() == 1 && spliced->front() == *parsed,
              "raw text inside a document reads as the same value");
  Result<json::Value> dumped = json::parse(json::dump(*parsed));
  fuzz::check(dumped && *dumped == *parsed, "a value's text reads as the same value");

  checkMembers(text, *parsed);
  // Integers are converted too: 9007199254740993 becomes the double 9007199254740992, and that is
  // the number whose text must read back. Numbers nested deeper than an outer array's elements are
  // not tried.
  if (parsed->is_number()) checkNumberText(parsed->get<double>());
  if (parsed->is_array()) {
    for (const json::Value& element : *parsed) {
      if (element.is_number()) checkNumberText(element.get<double>());
    }
  }
  writeTable(render::textForm(*parsed), *parsed);
  return 0;
}
