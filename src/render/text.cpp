#include "render/text.h"

#include <charconv>
#include <cmath>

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
  char buffer[64];
  // The shortest round-trip digits in scientific form: "-1.234567e+06".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number,
                                    std::chars_format::scientific);
  std::string scientific(buffer, end);
  size_t e = scientific.find('e');
  int exponent = std::stoi(scientific.substr(e + 1));
  if (exponent < -4 || exponent > 5) {
    std::string digits = scientific.substr(e + 2);
    if (digits.size() < 2) digits = "0" + digits;
    return scientific.substr(0, e + 2) + digits;
  }
  end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed).ptr;
  return std::string(buffer, end);
}

size_t displayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size(); ++width) {
    auto byte = static_cast<unsigned char>(text[i]);
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3
                                 : (byte >> 3) == 0x1E ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    i += valid ? length : 1;
  }
  return width;
}

}  // namespace tavori::render
