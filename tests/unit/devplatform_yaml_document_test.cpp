#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "catalog/yaml_document.h"

using namespace tavori;
using namespace tavori::devplatform::catalog;

namespace {

// The value as compact JSON text, or the error text.
std::string outcome(std::string_view text) {
  Result<nlohmann::json> value = parseYamlDocument(text, "the file");
  return value ? value->dump() : value.error().message;
}

TEST(DevplatformYamlDocumentTest, ScalarsAreTypedAsTheCoreSchemaReadsThem) {
  struct Case {
    std::string scalar;  // the value of "v"
    std::string json;
  } cases[] = {
      // Null: the words, the tilde, nothing at all.
      {"null", "null"},
      {"Null", "null"},
      {"NULL", "null"},
      {"~", "null"},
      {"", "null"},
      {"nULL", R"("nULL")"},
      // Booleans: only true and false, in three spellings; YAML 1.1's words are text.
      {"true", "true"},
      {"True", "true"},
      {"FALSE", "false"},
      {"tRUE", R"("tRUE")"},
      {"yes", R"("yes")"},
      {"no", R"("no")"},
      {"on", R"("on")"},
      {"y", R"("y")"},
      // Integers: decimal, 0o octal, 0x hexadecimal; anything past 64 bits is a double.
      {"0", "0"},
      {"-17", "-17"},
      {"+17", "17"},
      {"007", "7"},
      {"0o17", "15"},
      {"0x1f", "31"},
      {"0x1F", "31"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"0X1F", R"("0X1F")"},
      {"0o8", R"("0o8")"},
      {"0b101", R"("0b101")"},
      {"1_000", R"("1_000")"},
      {"12:30", R"("12:30")"},
      // Floats.
      {"1.5", "1.5"},
      {"-.5", "-0.5"},
      {"1.", "1.0"},
      {"1e3", "1000.0"},
      {"2.5E-1", "0.25"},
      {"1e", R"("1e")"},
      {".", R"(".")"},
      {"1.2.3", R"("1.2.3")"},
      // Anything else is text, as written.
      {"deploy", R"("deploy")"},
      {"core/docker-build", R"("core/docker-build")"},
      {"https://{{service}}.tavori.local", R"("https://{{service}}.tavori.local")"},
      {"a # a comment", R"("a")"},
      {"a#b", R"("a#b")"},
      {"déploiement", R"("déploiement")"},
      // Quoted or tagged !!str: text, whatever it reads like.
      {"'true'", R"("true")"},
      {"\"12\"", R"("12")"},
      {"''", R"("")"},
      {"\"null\"", R"("null")"},
      {"!!str 12", R"("12")"},
      {"!!str", R"("")"},
      {"'it''s'", R"("it's")"},
      {R"("tab\there \u00e9")", R"("tab\there é")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome("v: " + c.scalar + "\n"), R"({"v":)" + c.json + "}") << c.scalar;
  }
}

TEST(DevplatformYamlDocumentTest, InfinitiesAndNotANumberAreFloats) {
  struct Case {
    std::string scalar;
    double value;
  } cases[] = {
      {".inf", INFINITY}, {"+.Inf", INFINITY}, {"-.INF", -INFINITY}, {".nan", NAN}, {".NaN", NAN},
  };
  for (const Case& c : cases) {
    Result<nlohmann::json> value = parseYamlDocument("v: " + c.scalar, "the file");
    ASSERT_TRUE(value) << value.error().message;
    ASSERT_TRUE((*value)["v"].is_number_float()) << c.scalar;
    double read = (*value)["v"].get<double>();
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(read)) << c.scalar;
    } else {
      EXPECT_EQ(read, c.value) << c.scalar;
    }
  }
  EXPECT_EQ(outcome("v: .infinity"), R"({"v":".infinity"})");
  EXPECT_EQ(outcome("v: -.nan"), R"({"v":"-.nan"})");
}

TEST(DevplatformYamlDocumentTest, DocumentsBecomeTheValuesTheyStandFor) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"steps:\n  - name: build\n    action: core/docker-build\n  - {name: ship, action: k/r}\n",
       R"({"steps":[{"action":"core/docker-build","name":"build"},{"action":"k/r","name":"ship"}]})"},
      {"- a\n- [b, c]\n- {}\n- []\n", R"(["a",["b","c"],{},[]])"},
      {"- - - x\n", R"([[["x"]]])"},
      // Keys are text as written; a key given twice keeps its later value.
      {"1: a\ntrue: b\n~: c\n'q': d\n", R"({"1":"a","null":"c","q":"d","true":"b"})"},
      {"a: 1\nb: 2\na: 3\n", R"({"a":3,"b":2})"},
      // Block scalars keep or fold their lines.
      {"v: |\n  two\n  lines\n", R"({"v":"two\nlines\n"})"},
      {"v: >-\n  folded\n  text\n", R"({"v":"folded text"})"},
      // Comments, markers and a trailing comma in a flow are no part of the value.
      {"# a workflow\n---\nv: [1, 2,]  # two\n...\n", R"({"v":[1,2]})"},
      // Aliases are expanded.
      {"a: &x {k: [1]}\nb: *x\n", R"({"a":{"k":[1]},"b":{"k":[1]}})"},
      // A scalar, or nothing: a document of one value, or none.
      {"deploy", R"("deploy")"},
      {"", "null"},
      {"# only a comment\n", "null"},
      {"---\n...\n", "null"},
      // A document in flow style only, as JSON is.
      {R"({"a": [1, "b", null, true]})", R"({"a":[1,"b",null,true]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.json) << c.text;
}

TEST(DevplatformYamlDocumentTest, BrokenDocumentsSayWhereTheyAreWrong) {
  const std::string notValid = "the file is not a valid YAML document: ";
  // Each a^n alias expands ten times more than the one before.
  std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level < 9; ++level) {
    std::string previous = "*a" + std::to_string(level - 1);
    laughs += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int copy = 0; copy < 10; ++copy) laughs += (copy ? ", " : "") + previous;
    laughs += "]\n";
  }
  std::string deepBlock;
  for (int level = 0; level < 3000; ++level) deepBlock += "- ";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"name: x\n  steps: []\n", notValid + "line 2, column 8: illegal map value"},
      {"a: b: c\n", notValid + "line 1, column 5: illegal map value"},
      {"steps: [\n", notValid + "line 2, column 1: end of sequence flow not found"},
      {"a:\n  - b\n c: d\n", notValid + "line 3, column 2: end of map not found"},
      {"a: b\n- c\n", notValid + "line 2, column 1: end of map not found"},
      {"a:\n\t- b\n", notValid + "line 2, column 2: illegal block entry"},
      {"key: @x\n", notValid + "line 1, column 6: unknown token"},
      {"a: *nope\n", notValid + "line 1, column 4: the referenced anchor is not defined"},
      {"? [a]\n: b\n", notValid + "line 1, column 3: a key must be a scalar"},
      {"a: \"\\ud800\"\n", notValid + "line 1, column 11: invalid unicode: 55296"},
      // Text that is not UTF-8, or holds a NUL byte, is placed too (columns in characters).
      {"a: b\nété: \xff\n", notValid + "line 2, column 6: not UTF-8 text"},
      {"a: \xed\xa0\x80\n", notValid + "line 1, column 4: not UTF-8 text"},
      {"a: \xc0\xaf\n", notValid + "line 1, column 4: not UTF-8 text"},
      {"a: \xe2\x82\n", notValid + "line 1, column 4: not UTF-8 text"},
      {std::string("a: b\0c\n", 7), notValid + "line 1, column 5: a NUL byte"},
      // yaml-cpp alone would find documents there for ever.
      {",", notValid + "line 1, column 1: no document can begin here"},
      {", - [a]:-", notValid + "line 1, column 1: no document can begin here"},
      {"---\na: 1\n---\nb: 2\n", "the file holds more than one YAML document"},
      {"a: 1\n---\n", "the file holds more than one YAML document"},
      {deepBlock + "x\n", "the file is nested too deeply"},
      {std::string(3000, '[') + std::string(3000, ']'), "the file is nested too deeply"},
      {laughs, "the file expands its aliases too far"},
      {"&a [*a]", "the file expands its aliases too far"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.error) << c.text.substr(0, 80);
}

}  // namespace
