#include "json/scan.h"

namespace tavori::json {

size_t endOfString(std::string_view text, size_t openingQuote) {
  for (size_t at = openingQuote + 1; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;  // the escaped character, if the text holds one
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return text.size();
}

}  // namespace tavori::json
