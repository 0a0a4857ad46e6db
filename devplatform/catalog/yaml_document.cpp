#include "yaml_document.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <vector>

namespace tavori::devplatform::catalog {

namespace {

using nlohmann::json;

// As deep as yaml-cpp itself parses. Only an alias inside the node it names goes deeper: it
// never ends.
constexpr int kDeepest = 2000;

struct TooDeep {};
struct TooLarge {};
struct Wrong {
  YAML::Mark mark;
  std::string reason;
};

// Where the first byte that is not part of well-formed UTF-8 is (a surrogate or an overlong
// form is not); npos when there is none.
size_t firstNotUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      ++at;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      if (byte == 0xE0) low = 0xA0;
      if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
    } else {
      return at;
    }
    if (at + length > text.size()) return at;
    auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return at;
    for (size_t next = at + 2; next < at + length; ++next) {
      if ((static_cast<unsigned char>(text[next]) & 0xC0) != 0x80) return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

// The place of byte `at`, as yaml-cpp marks places (from 0, columns in characters).
YAML::Mark markOf(std::string_view text, size_t at) {
  YAML::Mark mark;
  mark.pos = static_cast<int>(at);
  mark.line = 0;
  mark.column = 0;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++mark.line;
      mark.column = 0;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++mark.column;
    }
  }
  return mark;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

int digitValue(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : base;
  return value < base ? value : -1;
}

size_t digitsAt(std::string_view text, size_t at, int base) {
  size_t count = 0;
  while (at + count < text.size() && digitValue(text[at + count], base) >= 0) ++count;
  return count;
}

// An integer of the core schema; one beyond 64 bits is kept as a double.
json integer(std::string_view digits, int base, bool negative) {
  uint64_t magnitude = 0;
  auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error == std::errc() && end == digits.data() + digits.size()) {
    if (!negative) return magnitude;
    if (magnitude <= uint64_t{1} << 63) return -static_cast<int64_t>(magnitude - 1) - 1;
  }
  double value = 0;
  for (char c : digits) value = value * base + digitValue(c, base);
  return negative ? -value : value;
}

// [-+]? ( . digits | digits ( . digits? )? ) ( [eE] [-+]? digits )?
bool isFloat(std::string_view text) {
  size_t at = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
  size_t whole = digitsAt(text, at, 10);
  at += whole;
  size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = digitsAt(text, at + 1, 10);
    at += 1 + fraction;
  }
  if (whole == 0 && fraction == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    size_t exponent = digitsAt(text, at, 10);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == text.size();
}

// A plain scalar as the core schema types it.
json plainScalar(const std::string& text) {
  if (isOneOf(text, {"null", "Null", "NULL", "~", ""})) return nullptr;
  if (isOneOf(text, {"true", "True", "TRUE"})) return true;
  if (isOneOf(text, {"false", "False", "FALSE"})) return false;
  std::string_view view = text;
  bool negative = view.starts_with('-');
  std::string_view unsigned_ =
      view.starts_with('-') || view.starts_with('+') ? view.substr(1) : view;
  if (!unsigned_.empty() && digitsAt(unsigned_, 0, 10) == unsigned_.size()) {
    return integer(unsigned_, 10, negative);
  }
  if (view.size() > 2 && view.starts_with("0o") && digitsAt(view, 2, 8) == view.size() - 2) {
    return integer(view.substr(2), 8, false);
  }
  if (view.size() > 2 && view.starts_with("0x") && digitsAt(view, 2, 16) == view.size() - 2) {
    return integer(view.substr(2), 16, false);
  }
  if (isFloat(view)) return std::strtod(text.c_str(), nullptr);
  if (isOneOf(unsigned_, {".inf", ".Inf", ".INF"})) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (isOneOf(view, {".nan", ".NaN", ".NAN"})) return std::numeric_limits<double>::quiet_NaN();
  return text;
}

class Converter {
 public:
  // At most `budget` values: only aliases can make more of a text than its size allows.
  explicit Converter(size_t budget) : budget_(budget) {}

  json value(const YAML::Node& node, int depth) {
    if (depth > kDeepest) throw TooDeep{};
    if (budget_ == 0) throw TooLarge{};
    --budget_;
    switch (node.Type()) {
      case YAML::NodeType::Sequence: {
        json array = json::array();
        for (const YAML::Node& element : node) array.push_back(value(element, depth + 1));
        return array;
      }
      case YAML::NodeType::Map: {
        json object = json::object();
        for (const auto& member : node) object[key(member.first)] = value(member.second, depth + 1);
        return object;
      }
      case YAML::NodeType::Scalar:
        return scalar(node);
      default:
        return nullptr;
    }
  }

 private:
  static std::string key(const YAML::Node& node) {
    if (node.IsNull()) return "null";
    if (!node.IsScalar()) throw Wrong{node.Mark(), "a key must be a scalar"};
    return text(node);
  }

  static json scalar(const YAML::Node& node) {
    // A quoted scalar, or one tagged !!str, is a string whatever it reads like.
    if (node.Tag() == "!" || node.Tag() == "tag:yaml.org,2002:str") return text(node);
    return plainScalar(text(node));
  }

  // The text is UTF-8 already; an escape ("\ud800") can still make what is not.
  static const std::string& text(const YAML::Node& node) {
    if (firstNotUtf8(node.Scalar()) != std::string_view::npos) {
      throw Wrong{node.Mark(), "an escape that is no Unicode character"};
    }
    return node.Scalar();
  }

  size_t budget_;
};

// Notes where each document begins, and nothing else. yaml-cpp's LoadAll loops for ever on a
// text that no document can begin with (","): each call finds a "document" at the same place.
class DocumentStarts : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark& mark) override { marks.push_back(mark); }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}

  std::vector<YAML::Mark> marks;
};

// yaml-cpp's reason, as its version 0.7 words it: version 0.8 names the undefined anchor too
// ("the referenced anchor is not defined: nope"), and the same document must read the same.
std::string reasonOf(const YAML::Exception& error) {
  constexpr std::string_view kUnknownAnchor = "the referenced anchor is not defined";
  return error.msg.starts_with(kUnknownAnchor) ? std::string(kUnknownAnchor) : error.msg;
}

std::unexpected<Error> notValid(const std::string& what, const YAML::Mark& mark,
                                const std::string& reason) {
  std::string where = mark.is_null() ? ""
                                     : "line " + std::to_string(mark.line + 1) + ", column " +
                                           std::to_string(mark.column + 1) + ": ";
  return fail(what + " is not a valid YAML document: " + where + reason);
}

}  // namespace

Result<json> parseYamlDocument(std::string_view text, const std::string& what) {
  if (size_t bad = firstNotUtf8(text); bad != std::string_view::npos) {
    return notValid(what, markOf(text, bad), "not UTF-8 text");
  }
  // Not a character a YAML text may hold; yaml-cpp would read the text as UTF-16 or UTF-32.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return notValid(what, markOf(text, nul), "a NUL byte");
  }
  try {
    // Two documents at most are looked for, and a second one where the first began is none.
    std::istringstream stream{std::string(text)};
    YAML::Parser parser(stream);
    DocumentStarts starts;
    for (int document = 0; document < 2 && parser.HandleNextDocument(starts); ++document) {
    }
    if (starts.marks.size() > 1) {
      if (starts.marks[1].pos == starts.marks[0].pos) {
        return notValid(what, starts.marks[0], "no document can begin here");
      }
      return fail(what + " holds more than one YAML document");
    }
    if (starts.marks.empty()) return json(nullptr);
    return Converter(2 * text.size() + 16).value(YAML::Load(std::string(text)), 0);
  } catch (const YAML::DeepRecursion&) {
    return fail(what + " is nested too deeply");
  } catch (const TooDeep&) {
    return fail(what + " is nested too deeply");
  } catch (const TooLarge&) {
    return fail(what + " expands its aliases too far");
  } catch (const Wrong& wrong) {
    return notValid(what, wrong.mark, wrong.reason);
  } catch (const YAML::Exception& error) {
    return notValid(what, error.mark, reasonOf(error));
  }
}

}  // namespace tavori::devplatform::catalog
