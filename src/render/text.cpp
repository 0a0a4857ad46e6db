/*
 * Turns a JSON value into the text shown for it, and counts the characters of a text. A recursive
 * walk appends every piece to one string and hands numbers to the formatter, which first finds the
 * shortest scientific form and then, for small exponents, moves the point into place. The width
 * count stands apart and accepts any bytes, valid UTF-8 or not.
 */
#include "render/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tavori::render {

namespace {

void append(std::string& out, const json::Value& value) {
  switch (value.type()) {
    case json::Value::value_t::string:
      out += value.get_ref<const std::string&>();
      break;
    case json::Value::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case json::Value::value_t::number_integer:
    case json::Value::value_t::number_unsigned:
    case json::Value::value_t::number_float:
      // Integers pass through double too, so 1000000 is shown as 1e+06.
      out += formatNumber(value.get<double>());
      break;
    case json::Value::value_t::array: {
      out += '[';
      bool first = true;
      for (const json::Value& element : value) {
        if (!first) out += ' ';
        first = false;
        append(out, element);
      }
      out += ']';
      break;
    }
    case json::Value::value_t::object: {
      out += "map[";
      bool first = true;
      for (const auto& [key, member] : value.items()) {  // keys in byte order
        if (!first) out += ' ';
        first = false;
        out += key;
        out += ':';
        append(out, member);
      }
      out += ']';
      break;
    }
    default:  // null, and nothing at all
      out += "<nil>";
      break;
  }
}

}  // namespace

std::string textForm(const json::Value& value) {
  std::string out;
  append(out, value);
  return out;
}

std::string formatNumber(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "+Inf" : "-Inf";
  // The fewest significant digits that read back to the same double, in scientific form:
  // "-1.234567e+06".
  char buffer[64];
  // Seventeen significant digits identify any IEEE double, so the loop breaks by precision 16 at
  // the latest; 0.1 stops at precision 0 with "1e-01".
  for (int precision = 0; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, number);
    if (std::strtod(buffer, nullptr) == number) break;
  }
  std::string scientific(buffer);
  size_t e = scientific.find('e');
  int exponent = std::atoi(scientific.c_str() + e + 1);
  if (exponent < -4 || exponent > 5) return scientific;  // two exponent digits at least
  std::string digits = scientific.substr(0, e);
  bool negative = digits.front() == '-';
  if (negative) digits.erase(0, 1);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // Place the point: the leading digit stands for 10^exponent.
  std::string plain;
  if (exponent < 0) {
    // 0.00025 is "2.5e-04": three zeros, then the digits "25".
    plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
    // No digit is left to go after the point, so zeros fill up the whole part: 1200 is "1.2e+03",
    // and "12" gains two zeros.
    plain = digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    plain = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
            digits.substr(static_cast<size_t>(exponent) + 1);
  }
  return negative ? "-" + plain : plain;
}

size_t displayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size(); ++width) {
    auto byte = static_cast<unsigned char>(text[i]);
    size_t length = byte < 0x80           ? 1
                    : (byte >> 5) == 0x6  ? 2
                    : (byte >> 4) == 0xE  ? 3
                    : (byte >> 3) == 0x1E ? 4
                                          : 0;
    // A sequence cut off by the end of the text is invalid; this test also keeps the loop below
    // from reading past the end.
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    // After an invalid lead byte only that byte is skipped, so a good character right behind it
    // still counts: 0xC3 followed by 'a' gives 2.
    i += valid ? length : 1;
  }
  return width;
}

}  // namespace tavori::render
