/*
 * Turns help text and roff source into two structures whose flag entries share the same labels, so
 * that a test can compare them directly. Both readers split the text into lines first; the help
 * reader then picks blocks by their title line, the man page reader sections by their .SH heading.
 * Roff text goes through unescape before it is stored, and an escape unknown there is recorded as
 * a test failure while reading goes on. A missing block or section leaves its part of the result
 * empty.
 */
#include "man_page_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "text_lines.h"

namespace tavori::rig {
namespace {

std::string trim(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  return std::string(text.substr(start, text.find_last_not_of(' ') - start + 1));
}

// The lines of the block under `title` ("Flags:"), up to the first blank line.
std::vector<std::string> block(const std::vector<std::string>& lines, std::string_view title) {
  std::vector<std::string> found;
  auto line = std::find(lines.begin(), lines.end(), title);
  if (line == lines.end()) return found;
  for (++line; line != lines.end() && !line->empty(); ++line) found.push_back(*line);
  return found;
}

// Encodes one code point. Each round moves the low six bits into a continuation byte and leaves
// the lead byte one bit less room: 0x2014 gives 0x94, then 0x80, and the remaining 2 joins lead
// 0xE0, making E2 80 94.
std::string utf8(unsigned long point) {
  if (point < 0x80) return std::string(1, static_cast<char>(point));
  unsigned long limit = 0x3F;  // what the lead byte can still hold
  std::string tail;
  for (; point > limit; point >>= 6, limit >>= 1) {
    tail.insert(tail.begin(), static_cast<char>(0x80 | (point & 0x3F)));
  }
  unsigned char lead = static_cast<unsigned char>(0xFF00 >> (tail.size() + 1));
  return std::string(1, static_cast<char>(lead | point)) + tail;
}

// Roff as it reads: the escapes the pages use turned back into the characters they print.
std::string unescape(std::string_view roff) {
  static const std::pair<std::string_view, std::string_view> kEscapes[] = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\(dq", "\""}, {"\\(aq", "'"}, {"\\(ga", "`"},
      {"\\fB", ""}, {"\\fI", ""},  {"\\fR", ""},    {"\\&", ""},    {"\\%", ""},
  };
  std::string text;
  for (size_t at = 0; at < roff.size();) {
    auto known = std::ranges::find_if(
        kEscapes, [&](const auto& escape) { return roff.substr(at).starts_with(escape.first); });
    if (known != std::end(kEscapes)) {
      text += known->second;
      at += known->first.size();
      continue;
    }
    // A code point by number: in "\[u2014]" the hex digits start three characters in and end
    // before the bracket.
    if (roff.substr(at).starts_with("\\[u")) {
      size_t end = roff.find(']', at);
      text += utf8(std::stoul(std::string(roff.substr(at + 3, end - at - 3)), nullptr, 16));
      at = end + 1;
      continue;
    }
    EXPECT_NE(roff[at], '\\') << "unexpected escape in " << roff;
    text += roff[at++];
  }
  return text;
}

// The lines of each ".SH" section, by title.
std::map<std::string, std::vector<std::string>> sections(std::string_view roff) {
  std::map<std::string, std::vector<std::string>> found;
  std::vector<std::string>* current = nullptr;
  for (const std::string& line : splitLines(roff)) {
    if (line.starts_with(".SH ")) {
      // Map elements stay where they are when others are added, so the pointer holds until the
      // next heading. A title that occurs twice collects into one entry, and lines before the
      // first heading are dropped.
      current = &found[unescape(line.substr(4))];
    } else if (current) {
      current->push_back(line);
    }
  }
  return found;
}

// ".TP", a tag line, then body lines (".br" a line break) up to the next ".TP": tag -> body.
std::vector<std::pair<std::string, std::string>> taggedParagraphs(
    const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != ".TP" || i + 1 >= lines.size()) continue;
    std::string tag = unescape(lines[++i]);
    std::string body;
    // Looks one line ahead, so that i stops on the last body line and the outer loop's increment
    // lands on the next ".TP".
    for (; i + 1 < lines.size() && lines[i + 1] != ".TP"; ++i) {
      const std::string& line = lines[i + 1];
      if (line == ".br") {
        body += "\n";
      } else if (!line.starts_with('.')) {
        // Source lines of one paragraph are joined by a space, except at the start or right after
        // a break. Requests other than ".br" add nothing.
        body += (body.empty() || body.ends_with('\n') ? "" : " ") + unescape(line);
      }
    }
    found.emplace_back(tag, body);
  }
  return found;
}

}  // namespace

HelpBlocks readHelpBlocks(std::string_view help) {
  std::vector<std::string> lines = splitLines(help);
  HelpBlocks blocks;
  for (const std::string& line : block(lines, "Usage:")) blocks.usage.push_back(trim(line));
  for (const std::string& line : block(lines, "Aliases:")) blocks.aliases = trim(line);
  for (const std::string& line : block(lines, "Available Commands:")) {
    std::string row = trim(line);
    blocks.commands.push_back(row.substr(0, row.find(' ')));
  }
  // "  -n, --name type   usage": the usage begins after three spaces or more; a usage's later
  // lines are indented further than any row begins.
  std::string label;
  for (const std::string& line : block(lines, "Flags:")) {
    size_t text = line.find_first_not_of(' ');
    // A row with a short name begins at column 2 and one with only a long name at column 6, so
    // deeper text continues the previous label's usage.
    if (text <= 6) {
      size_t gap = line.find("   ", text);
      label = line.substr(text, gap - text);
      blocks.flags[label] = gap == std::string::npos ? "" : trim(line.substr(gap));
    } else {
      blocks.flags[label] += "\n" + line.substr(text);
    }
  }
  return blocks;
}

ManPage readManPage(std::string_view roff) {
  // Not const: the lookups by title below add an empty section where the page has none.
  auto found = sections(roff);
  ManPage page;
  for (const std::string& line : found["SYNOPSIS"]) {
    if (!line.starts_with('.')) page.synopsis.push_back(unescape(line));
  }
  for (const std::string& line : found["ALIASES"]) page.aliases += unescape(line);
  for (auto [tag, body] : taggedParagraphs(found["OPTIONS"])) {
    constexpr std::string_view kRequired = " (required)";
    // The mark goes into the required set and off the body, which leaves the text comparable with
    // the help's. From the tag "-n, --name string" the name runs from after "--" to the next
    // space: "name".
    if (body.ends_with(kRequired)) {
      body.resize(body.size() - kRequired.size());
      size_t name = tag.find("--") + 2;
      page.required.insert(tag.substr(name, tag.find(' ', name) - name));
    }
    page.options[tag] = body;
  }
  for (const auto& entry : taggedParagraphs(found["EXAMPLES"]))
    page.examples.push_back(entry.first);
  return page;
}

}  // namespace tavori::rig
