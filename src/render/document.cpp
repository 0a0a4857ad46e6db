/*
 * Prints a reply as one line of compacted JSON. PrintDocument first runs the text printer into a
 * memory stream, so an error from there is returned before anything reaches the caller's streams.
 * The reply's type then picks the route: "columns" is rebuilt row by row from raw member text, and
 * the other types go through printRawDocument, which compacts the payload without decoding it.
 */
#include "render/document.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "json/json.h"
#include "render/text.h"

namespace tavori::render {

namespace {

bool isNull(std::string_view raw) { return raw.empty() || json::compact(raw) == "null"; }

void writeLine(std::FILE* out, const std::string& document) { write(out, document + "\n"); }

// The text form, written nowhere: whether the reply can be shown at all, and why not.
Result<void> showable(const wire::CliResponse& resp) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* nowhere = ::open_memstream(&buffer, &size);
  if (nowhere == nullptr) return fail("cannot render the reply: out of memory");
  Result<void> shown = PrintFormatted(resp, {.out = nowhere, .err = nowhere});
  // The stream must be closed before its buffer is freed; the buffer is released whether or not
  // printing succeeded.
  std::fclose(nowhere);
  std::free(buffer);
  return shown;
}

// Each row an object of the reply's fields, in their order; a field a row lacks is null.
Result<std::string> columnsDocument(const wire::CliResponse& resp) {
  std::vector<std::string> rows = TRY_VALUE(json::arrayElements(resp.response, "array"));
  std::string document = "[";
  for (const std::string& row : rows) {
    std::map<std::string, std::string> members = TRY_VALUE(json::objectMembers(row, "object"));
    std::string object = "{";
    for (const json::Value& field : resp.fields) {
      std::string name = field.is_string() ? field.get<std::string>() : textForm(field);
      auto member = members.find(name);
      if (object.size() > 1) object += ',';
      // With fields b and a, the row {"a": 1.0} becomes {"b":null,"a":1.0}, the number copied from
      // its raw text. A field that is not a string gets null even when its text form matches a
      // member.
      object +=
          json::dump(json::Value(name)) + ":" +
          (field.is_string() && member != members.end() ? json::compact(member->second) : "null");
    }
    document += (document.size() > 1 ? "," : "") + object + "}";
  }
  return document + "]";
}

}  // namespace

Result<void> PrintDocument(const wire::CliResponse& resp, Streams streams) {
  TRY(showable(resp));
  const std::string& type = resp.type;
  if (type == "string") {
    // PrintFormatted reports success for an undecodable string, so showable lets it through and
    // the payload has to be decoded again here.
    Result<json::Value> text = json::parseAs(resp.response, json::Value::value_t::string, "string");
    if (!text) {
      write(streams.err, resp.response);
      return {};
    }
    printRawDocument(streams.out, resp.response, "\"\"");
  } else if (type == "columns") {
    writeLine(streams.out, TRY_VALUE(columnsDocument(resp)));
  } else if (type == "list") {
    printRawDocument(streams.out, resp.response, "[]");
  } else {  // "dict" and "actionsstore": an object
    printRawDocument(streams.out, resp.response, "{}");
  }
  return {};
}

void printRawDocument(std::FILE* out, std::string_view raw, std::string_view whenNull) {
  writeLine(out, isNull(raw) ? std::string(whenNull) : json::compact(raw));
}

}  // namespace tavori::render
