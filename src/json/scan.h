#pragma once

// Walking JSON text without parsing it: where a string ends.

#include <cstddef>
#include <string_view>

namespace tavori::json {

// The position just past the closing quote of the string whose opening quote is at
// `openingQuote`; an escaped character never closes it. A string left open ends with the text:
// nothing beyond the text is read, whatever it holds.
size_t endOfString(std::string_view text, size_t openingQuote);

}  // namespace tavori::json
