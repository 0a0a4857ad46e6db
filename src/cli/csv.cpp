// One record of comma-separated values, as text-list flags read their values: fields split
// at commas, a field in double quotes may hold commas and line breaks, "" inside it is a quote.
// Errors name the line and the 1-based byte column where reading failed.

#include "cli/internal.h"

namespace tavori::cli {
namespace {

constexpr std::string_view kBareQuote = "bare \" in non-quoted field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

// Hands out the text line by line, each with its "\n" if it had one.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // False at the end of the text. "\r\n" reads as "\n"; a final "\r" is dropped.
  bool next(std::string& line) {
    if (rest_.empty()) return false;
    size_t end = rest_.find('\n');
    size_t size = end == std::string_view::npos ? rest_.size() : end + 1;
    line.assign(rest_.substr(0, size));
    rest_.remove_prefix(size);
    ++number_;
    if (end == std::string_view::npos && line.ends_with('\r')) line.pop_back();
    if (line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
    return true;
  }

  int number() const { return number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

std::unexpected<Error> parseError(int recordLine, int line, size_t column, std::string_view what) {
  std::string where = "parse error on line " + std::to_string(line) + ", column " +
                      std::to_string(column) + ": " + std::string(what);
  if (recordLine != line) where = "record on line " + std::to_string(recordLine) + "; " + where;
  return fail(where);
}

bool isLineEnd(std::string_view rest) { return rest.empty() || rest == "\n"; }

}  // namespace

Result<std::vector<std::string>> readCsvRecord(std::string_view text) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;

  Lines lines(text);
  std::string line;
  bool more;
  while ((more = lines.next(line)) && isLineEnd(line)) {
  }
  if (!more) return fail("EOF");

  const int recordLine = lines.number();
  int lineNumber = recordLine;
  size_t at = 0;      // reading position in `line`
  size_t column = 1;  // the same position in the record's current line, 1-based
  for (;;) {
    std::string_view rest = std::string_view(line).substr(at);
    if (rest.empty() || rest[0] != '"') {
      size_t comma = rest.find(',');
      std::string_view field = rest.substr(0, comma);
      if (comma == std::string_view::npos && field.ends_with('\n')) field.remove_suffix(1);
      if (size_t quote = field.find('"'); quote != std::string_view::npos) {
        return parseError(recordLine, lines.number(), column + quote, kBareQuote);
      }
      fields.emplace_back(field);
      if (comma == std::string_view::npos) return fields;
      at += comma + 1;
      column += comma + 1;
      continue;
    }

    ++at;
    ++column;
    std::string field;
    for (;;) {
      rest = std::string_view(line).substr(at);
      size_t quote = rest.find('"');
      if (quote != std::string_view::npos) {
        field += rest.substr(0, quote);
        at += quote + 1;
        column += quote + 1;
        rest = std::string_view(line).substr(at);
        if (rest.starts_with('"')) {  // "" stands for one quote
          field += '"';
          ++at;
          ++column;
        } else if (rest.starts_with(',')) {
          ++at;
          ++column;
          break;
        } else if (isLineEnd(rest)) {
          fields.push_back(std::move(field));
          return fields;
        } else {
          return parseError(recordLine, lines.number(), column - 1, kQuote);
        }
      } else if (!rest.empty()) {
        // The quoted field goes on over the line break.
        field += rest;
        column += rest.size();
        at = 0;
        if (!lines.next(line)) line.clear();
        if (!line.empty()) {
          ++lineNumber;
          column = 1;
        }
      } else {
        return parseError(recordLine, lineNumber, column, kQuote);
      }
    }
    fields.push_back(std::move(field));
  }
}

}  // namespace tavori::cli
