// Quoting of values inside error messages: printable characters as they are, everything else
// as an escape, so that a message always fits on one line and shows what was typed.

#include <array>
#include <utility>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

constexpr char32_t kInvalid = 0xFFFD;

// Decodes the UTF-8 sequence at `at`; an invalid or truncated one reads as kInvalid, width 1.
std::pair<char32_t, size_t> decode(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (width == 0 || lead > 0xF4 || at + width > text.size()) return {kInvalid, 1};
  char32_t rune = lead & (0x7F >> width);
  for (size_t i = 1; i < width; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {kInvalid, 1};
    rune = (rune << 6) | (byte(at + i) & 0x3F);
  }
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  bool surrogate = rune >= 0xD800 && rune <= 0xDFFF;
  if (rune < kSmallest[width] || rune > 0x10FFFF || surrogate) return {kInvalid, 1};
  return {rune, width};
}

// Characters shown as escapes beyond the ASCII controls: other spaces, line and paragraph
// separators, format characters, private use and non-characters. Unassigned code points are
// taken as printable.
bool isPrintable(char32_t rune) {
  if (rune < 0x20 || (rune >= 0x7F && rune < 0xA0)) return false;
  static constexpr std::pair<char32_t, char32_t> kHidden[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},    {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},    {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},    {0xD800, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0xFFFE, 0xFFFF},
      {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE00FF}, {0xF0000, 0x10FFFF},
  };
  for (auto [first, last] : kHidden) {
    if (rune >= first && rune <= last) return false;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t rune) {
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

void appendHex(std::string& out, std::string_view prefix, char32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void appendEscaped(std::string& out, char32_t rune, char quote) {
  if (rune == static_cast<char32_t>(quote) || rune == '\\') {
    out += '\\';
    out += static_cast<char>(rune);
    return;
  }
  if (isPrintable(rune)) return appendUtf8(out, rune);
  switch (rune) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (rune < 0x20 || rune == 0x7F) return appendHex(out, "\\x", rune, 2);
  if (rune < 0x10000) return appendHex(out, "\\u", rune, 4);
  appendHex(out, "\\U", rune, 8);
}

}  // namespace

std::string quoteText(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    auto [rune, width] = decode(text, at);
    if (rune == kInvalid && width == 1) {
      appendHex(out, "\\x", static_cast<unsigned char>(text[at]), 2);
    } else {
      appendEscaped(out, rune, '"');
    }
    at += width;
  }
  return out + "\"";
}

std::string quoteLetter(char letter) {
  // One byte of the command line, read as the character of that code.
  std::string out = "'";
  appendEscaped(out, static_cast<unsigned char>(letter), '\'');
  return out + "'";
}

}  // namespace tavori::cli
