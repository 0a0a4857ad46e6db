// Ill-formed UTF-8 inside JSON strings, replaced as decoders do: each maximal subpart of an
// ill-formed sequence (the longest start of a well-formed sequence, or else one byte) becomes
// one U+FFFD. And the strict test of a text that must go out as it is.

#include <span>

#include "json/json.h"

namespace tavori::json {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct ByteRange {
  unsigned char low;
  unsigned char high;
};

// The ranges of the bytes after a lead byte, as the table of well-formed sequences gives them;
// empty for a byte that cannot start a sequence.
std::span<const ByteRange> continuationsOf(unsigned char lead) {
  static constexpr ByteRange kTail = {0x80, 0xBF};
  static constexpr ByteRange kTwo[] = {kTail};
  static constexpr ByteRange kE0[] = {{0xA0, 0xBF}, kTail};
  static constexpr ByteRange kThree[] = {kTail, kTail};
  static constexpr ByteRange kED[] = {{0x80, 0x9F}, kTail};
  static constexpr ByteRange kF0[] = {{0x90, 0xBF}, kTail, kTail};
  static constexpr ByteRange kFour[] = {kTail, kTail, kTail};
  static constexpr ByteRange kF4[] = {{0x80, 0x8F}, kTail, kTail};
  if (lead >= 0xC2 && lead <= 0xDF) return {kTwo, 1};
  if (lead == 0xE0) return {kE0, 2};
  if (lead == 0xED) return {kED, 2};
  if (lead >= 0xE1 && lead <= 0xEF) return {kThree, 2};
  if (lead == 0xF0) return {kF0, 3};
  if (lead >= 0xF1 && lead <= 0xF3) return {kFour, 3};
  if (lead == 0xF4) return {kF4, 3};
  return {};
}

// The end of the longest start of a well-formed sequence at `at` (a byte of 0x80 or more), and
// whether that is the whole sequence.
struct SequenceEnd {
  size_t end;
  bool wellFormed;
};

SequenceEnd sequenceAt(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  std::span<const ByteRange> tail = continuationsOf(byte(at));
  size_t end = at + 1;
  for (const ByteRange& range : tail) {
    if (end == text.size() || byte(end) < range.low || byte(end) > range.high) break;
    ++end;
  }
  return {end, !tail.empty() && end == at + 1 + tail.size()};
}

// Copies the sequence that starts at `at` (a byte of 0x80 or more) and moves past it; an
// ill-formed one is copied as U+FFFD, and the byte that broke it is left for the next.
void copySequence(std::string_view text, size_t& at, std::string& out) {
  SequenceEnd sequence = sequenceAt(text, at);
  if (sequence.wellFormed) {
    out.append(text.substr(at, sequence.end - at));
  } else {
    out += kReplacementCharacter;
  }
  at = sequence.end;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    SequenceEnd sequence = sequenceAt(text, at);
    if (!sequence.wellFormed) return false;
    at = sequence.end;
  }
  return true;
}

std::string replaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (size_t at = 0; at < text.size();) {
    char c = text[at];
    if (inString && static_cast<unsigned char>(c) >= 0x80) {
      copySequence(text, at, out);
      continue;
    }
    out += c;
    ++at;
    if (inString && c == '\\' && at < text.size()) {
      out += text[at++];  // an escaped character never ends the string
    } else if (c == '"') {
      inString = !inString;
    }
  }
  return out;
}

}  // namespace tavori::json
