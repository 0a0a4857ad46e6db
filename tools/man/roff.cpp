/*
 * Turns plain text into roff source in which the text's own characters are not read as requests or
 * escapes. Everything printable goes through escape, which replaces special characters one at a
 * time and decodes UTF-8 for those beyond ASCII. The paragraph writer works line by line and adds
 * requests around escaped lines, while the markup writer splits at back quotes and adds font
 * changes around escaped pieces. Requests and font changes are added after escaping, since
 * escaping them would print them as text.
 */
#include "roff.h"

#include <cstdio>
#include <vector>

namespace tavori::man {
namespace {

constexpr std::string_view kSpace = " \t";

// The code point of the UTF-8 sequence at `at` (advanced past it); U+FFFD for a broken one.
char32_t decodeUtf8(std::string_view text, size_t& at) {
  // `at` must be inside the text. The lead byte is always consumed, so a caller's loop moves on
  // even over broken input.
  auto lead = static_cast<unsigned char>(text[at++]);
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0) return U'\uFFFD';
  // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, leaving 3, and the next byte
  // makes it (3 << 6) | 0x29 = U+00E9.
  char32_t point = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      // The offending byte stays unread, so it is decoded as a character of its own.
      return U'\uFFFD';
    }
    point = (point << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return point;
}

std::string codePointEscape(char32_t point) {
  char name[16];
  std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(point));
  return name;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> found;
  // With <=, text ending in a newline yields a last empty line, and empty text yields one.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    found.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

std::string_view trim(std::string_view text) {
  size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

}  // namespace

std::string escape(std::string_view text) {
  std::string escaped;
  bool lineStart = true;
  for (size_t at = 0; at < text.size();) {
    char c = text[at];
    if (lineStart && c == '.') escaped += "\\&";
    lineStart = c == '\n';
    if (static_cast<unsigned char>(c) >= 0x80) {
      escaped += codePointEscape(decodeUtf8(text, at));
      continue;
    }
    ++at;
    switch (c) {
      case '\\':
        escaped += "\\e";
        break;
      case '-':
        escaped += "\\-";
        break;
      case '"':
        escaped += "\\(dq";
        break;
      // Typed as they are: roff may print plain ones as typographic quotes.
      case '\'':
        escaped += "\\(aq";
        break;
      case '`':
        escaped += "\\(ga";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string paragraphs(std::string_view text) {
  std::string roff;
  bool inParagraph = false;  // text written since the last paragraph break
  bool inExample = false;
  for (std::string_view line : lines(text)) {
    bool indented = !line.empty() && kSpace.find(line.front()) != std::string_view::npos;
    std::string_view content = trim(line);
    // Closed before any .PP is written, so the break falls outside the no-fill block.
    if (inExample && (content.empty() || !indented)) {
      roff += ".fi\n.RE\n";
      inExample = false;
    }
    if (content.empty()) {
      // Leading and repeated blank lines add no further break.
      if (inParagraph) roff += ".PP\n";
      inParagraph = false;
      continue;
    }
    if (indented && !inExample) {
      roff += ".RS 4\n.nf\n";
      inExample = true;
    }
    roff += escape(content) + "\n";
    inParagraph = true;
  }
  if (inExample) roff += ".fi\n.RE\n";
  // A paragraph break left at the end would only add space before the next heading.
  while (roff.ends_with(".PP\n")) roff.resize(roff.size() - 4);
  return roff;
}

std::string markup(std::string_view text) {
  std::string roff;
  bool bold = false;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('`', start);
    if (end == std::string_view::npos) end = text.size();
    std::string part = escape(text.substr(start, end - start));
    roff += bold ? "\\fB" + part + "\\fR" : part;
    // Pieces alternate, so text opening with a back quote needs its empty first piece to make the
    // next one bold.
    bold = !bold;
    start = end + 1;
  }
  return roff;
}

}  // namespace tavori::man
