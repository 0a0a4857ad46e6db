/*
 * Prints a reply as text for people, with PrintFormatted choosing the printer by the reply's type.
 * Each printer decodes the payload through json::parseAs, so a null payload prints as an empty
 * value of the expected kind, and then writes plain lines or fills a Table. The list, dict and
 * columns printers finish decoding and checking before they write, so their errors leave no
 * partial output; the action store printer writes as it goes.
 */
#include "render/print.h"

#include <string>
#include <vector>

#include "render/table.h"
#include "render/text.h"

namespace tavori::render {

namespace {

std::unexpected<Error> cannotDecode(const json::Value& value, std::string_view into) {
  return json::cannotUnmarshal(json::kindOf(value), into);
}

// Puts the whole payload after the reason: a list reply holding {} ends in "json: cannot unmarshal
// object into array ({})".
std::unexpected<Error> printerError(const std::string& prefix, const Error& error,
                                    const std::string& payload) {
  return fail(prefix + error.message + " (" + payload + ")");
}

}  // namespace

Result<void> PrintFormatted(const wire::CliResponse& resp, Streams streams) {
  const std::string& type = resp.type;
  if (type == "string") {
    // The decoding error is dropped in favour of the payload itself, and the caller sees success.
    if (!PrintString(resp, streams)) {
      write(streams.err, resp.response);
    }
    return {};
  }
  if (type == "columns") return PrintColumns(resp, streams);
  if (type == "list") return PrintList(resp, streams);
  if (type == "dict") return PrintDict(resp, streams);
  if (type == "actionsstore") {
    (void)PrintActionstore(resp, streams);  // what it printed stays; its error is not shown
    return {};
  }
  return fail("unknown response type: " + type);
}

Result<void> PrintString(const wire::CliResponse& resp, Streams streams) {
  Result<json::Value> text = json::parseAs(resp.response, json::Value::value_t::string, "string");
  if (!text) {
    return printerError("response of type string failed unmarshalling as a string: ", text.error(),
                        resp.response);
  }
  // The decoded text is printed, without quotes and with escapes resolved; a null payload gives
  // just a line break.
  std::string line = text->get<std::string>() + "\n";
  write(streams.out, line);
  return {};
}

Result<void> PrintColumns(const wire::CliResponse& resp, Streams streams) {
  const std::string prefix =
      "response of type columns failed unmarshalling as a []map[string]any: ";
  Result<json::Value> rows = json::parseAs(resp.response, json::Value::value_t::array, "array");
  if (!rows) return printerError(prefix, rows.error(), resp.response);
  // Every row is checked before the header goes out. For [{"a":1},2] the second row fails as
  // "cannot unmarshal number into object" and nothing is printed; a null row passes and shows null
  // cells.
  for (const json::Value& row : *rows) {
    if (!row.is_object() && !row.is_null()) {
      return printerError(prefix, cannotDecode(row, "object").error(), resp.response);
    }
  }

  std::vector<json::Value> fields(resp.fields.begin(), resp.fields.end());
  Table table(streams.out, streams.colourOut);
  table.header(fields);
  for (const json::Value& row : *rows) {
    std::vector<json::Value> cells;
    for (const json::Value& field : fields) {
      // A field that is not a name looks up nothing.
      bool named = field.is_string() && row.is_object();
      // get_ref throws on a value that is not a string, so it is reached only when named holds.
      cells.push_back(named ? json::memberOrNull(row, field.get_ref<const std::string&>())
                            : json::Value());
    }
    table.row(cells);
  }
  // Rows of several cells wait in the table until their column widths are known. If the widest
  // cell of a column is 4 wide, the column takes 6 with its padding, so a cell of width 2 is
  // followed by 4 spaces; the last column gets none.
  table.flush();
  return {};
}

Result<void> PrintList(const wire::CliResponse& resp, Streams streams) {
  Result<json::Value> items = json::parseAs(resp.response, json::Value::value_t::array, "array");
  if (!items) {
    return printerError("response of type list failed unmarshalling as a []any: ", items.error(),
                        resp.response);
  }
  Table table(streams.out, streams.colourOut);
  table.header({resp.resourceName + "s"});
  int position = 0;
  // Positions count from 1, since the increment comes before use.
  for (const json::Value& item : *items) table.row({++position, item});
  table.flush();
  return {};
}

Result<void> PrintDict(const wire::CliResponse& resp, Streams streams) {
  Result<json::Value> members =
      json::parseAs(resp.response, json::Value::value_t::object, "object");
  if (!members) {
    return printerError("response of type dict failed unmarshalling as a map[string]any: ",
                        members.error(), resp.response);
  }
  Table table(streams.out, streams.colourOut);
  for (const auto& [key, value] : members->items()) table.row({key, value});  // key order
  table.flush();
  return {};
}

Result<void> PrintActionstore(const wire::CliResponse& resp, Streams streams) {
  Result<json::Value> store = json::parseAs(resp.response, json::Value::value_t::object, "object");
  if (!store) return printerError("wrong actions store response: ", store.error(), resp.response);

  std::string line = "action store name is: [" + resp.resourceName + "]\n";
  write(streams.out, line);
  json::Value url = json::memberOrNull(*store, "image_url");
  // Without a URL the output ends here, even if the store has metadata.
  if (url.is_null()) return {};
  line = "url is: " + textForm(url) + "\n";
  write(streams.out, line);

  json::Value metadata = json::memberOrNull(*store, "metadata");
  if (metadata.is_null()) return {};
  Table table(streams.out, streams.colourOut);
  // A one-cell line is flushed as soon as it is written, so this heading and its underline are
  // already out if one of the checks below fails or finds no actions.
  table.header({"actions"});
  if (!metadata.is_object()) return cannotDecode(metadata, "object");
  json::Value actions = json::memberOrNull(metadata, "registered_actions");
  if (actions.is_null()) return {};
  if (!actions.is_array()) return cannotDecode(actions, "array");
  for (const json::Value& action : actions) table.row({action});
  table.flush();
  return {};
}

}  // namespace tavori::render
