#pragma once

// The default text form in which a JSON value is shown: strings bare, numbers in their
// shortest form, null as <nil>, arrays as [a b], objects as map[k:v].

#include <string>

#include "json/json.h"

namespace tavori::render {

std::string textForm(const json::Value& value);

// Shortest decimal that reads back to the same double; exponent notation (1e+06, 1e-05)
// outside the decimal exponents -4..5.
std::string formatNumber(double number);

// Number of Unicode code points, an invalid byte counting as one.
size_t displayWidth(std::string_view text);

}  // namespace tavori::render
