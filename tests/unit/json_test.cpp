#include "json/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/scan.h"

using namespace tavori;
using namespace tavori::json;

namespace {

// Raw text keeps everything the user wrote but the white space between tokens.
TEST(JsonTest, RawTextIsCompactedAndOtherwiseKeptByteForByte) {
  struct Case {
    std::string text;
    std::string compacted;
  } cases[] = {
      {" {\"b\" : 1 ,\n\t\"a\":[ 1E2 , 1.0 ]\r\n} ", R"({"b":1,"a":[1E2,1.0]})"},
      // white space inside strings, keys included, stays
      {R"({ "a b" : "  two  spaces " })", R"({"a b":"  two  spaces "})"},
      {R"(" ")", R"(" ")"},
      // an escaped quote does not end a string; an escaped backslash before a quote does
      {R"([ "say \"hi there\" " , 1 ])", R"(["say \"hi there\" ",1])"},
      {R"([ "C:\\ dir\\" , "x y" ])", R"(["C:\\ dir\\","x y"])"},
      {R"([ "\\\" q" ])", R"(["\\\" q"])"},
      {R"({ "a" : { "b" : [ [ ] , { } , [ { "c" : null } ] ] } })",
       R"({"a":{"b":[[],{},[{"c":null}]]}})"},
      // member order and duplicate keys as written
      {R"({"z": 1, "k": 1, "k": "again", "a": 0})", R"({"z":1,"k":1,"k":"again","a":0})"},
      // number spellings as written
      {"[ -0 , 0.10 , 1E2 , 1e-7 , 2E+3 , 12345678901234567890 ]",
       "[-0,0.10,1E2,1e-7,2E+3,12345678901234567890]"},
      // escapes stay escapes, UTF-8 stays UTF-8
      {R"({ "\u00e9" : "é\n\/" })", R"({"\u00e9":"é\n\/"})"},
      // top-level scalars
      {R"(  "text"  )", R"("text")"},
      {" true ", "true"},
      {"\tnull\n", "null"},
      {"\r\n12\r\n", "12"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(validate(c.text)) << c.text;
    EXPECT_EQ(compact(c.text), c.compacted) << c.text;
    EXPECT_EQ(dump(raw(c.text)), c.compacted) << c.text;
    EXPECT_EQ(dump(Value{{"input", raw(c.text)}}), R"({"input":)" + c.compacted + "}") << c.text;
  }
}

TEST(JsonTest, RawValuesAreSplicedWhereverTheyAreHeld) {
  Value flags = {{"z", 1}, {"input", raw(R"({"b": 1, "a": 2})")}, {"list", {raw("1E2"), "x"}}};
  EXPECT_EQ(dump(flags), R"({"input":{"b":1,"a":2},"list":[1E2,"x"],"z":1})");

  // Copied into an ordered record (as the request envelope does), they stay raw.
  Ordered envelope = {{"flags", Ordered(flags)}, {"after", raw("-0")}};
  EXPECT_EQ(dump(envelope),
            R"({"flags":{"input":{"b":1,"a":2},"list":[1E2,"x"],"z":1},"after":-0})");
}

// Only `raw` makes raw text: everything else dumps as the library always wrote it.
TEST(JsonTest, DumpOfOtherValuesIsTheLibrarysCompactForm) {
  struct Case {
    std::string name;
    Value value;
    std::string text;
  } cases[] = {
      {"parsed numbers are re-encoded", *parse("[1E2, -0, 0.10]"), "[100.0,0,0.1]"},
      {"object keys sorted, later duplicate wins", *parse(R"({"k":1,"b":2,"k":3})"),
       R"({"b":2,"k":3})"},
      {"text that looks like JSON is a string", Value("{\"a\": 1}"), R"("{\"a\": 1}")"},
      {"invalid UTF-8 in a string", Value(std::string("a\xff") + "b"),
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"invalid UTF-8 in a key", Value{{std::string("k\xff"), 1}}, "{\"k\xEF\xBF\xBD\":1}"},
      {"other binary values", Value::binary({0x31, 0x32}), R"({"bytes":[49,50],"subtype":null})"},
      {"binary with another subtype", Value::binary({0x31}, 7), R"({"bytes":[49],"subtype":7})"},
      {"empty containers", Value{{"a", Value::array()}, {"o", Value::object()}},
       R"({"a":[],"o":{}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump(c.value), c.text) << c.name;
    EXPECT_EQ(dump(Ordered(c.value)), c.text) << c.name;
  }
}

// The parser takes a NUL for the end of the input: whatever follows one would pass unseen.
TEST(JsonTest, TextHoldingANulByteIsRefusedWhereverItIsRead) {
  using namespace std::string_literals;
  const std::string nul =
      " syntax error while parsing value - a NUL byte cannot appear in JSON text";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"success\":true}\0garbage"s, "parse error at line 1, column 17:" + nul},
      {"{\"a\":1}\0"s, "parse error at line 1, column 8:" + nul},
      {"\0{}"s, "parse error at line 1, column 1:" + nul},
      {"{\"a\":\n  [1,\n   2]}\0\0\n\0"s, "parse error at line 3, column 7:" + nul},
      // inside a string it would be refused anyway, as an unescaped control character
      {"{\"a\":\"x\0y\"}"s, "parse error at line 1, column 8:" + nul},
      // a string opened after it, ending in a backslash
      {"{}\0\"\\"s, "parse error at line 1, column 3:" + nul},
      {"{}\0\"\\\\\"\0"s, "parse error at line 1, column 3:" + nul},
  };
  for (const Case& c : cases) {
    Result<void> valid = validate(c.text);
    EXPECT_EQ(valid ? "valid" : valid.error().message, c.error) << c.text;
    Result<Value> value = parse(c.text);
    EXPECT_EQ(value ? "parsed" : value.error().message, c.error) << c.text;
    auto members = objectMembers(c.text, "record");
    EXPECT_EQ(members ? "read" : members.error().message, c.error) << c.text;
  }
}

// Text that ends before its value does reads the same whatever the parser's version calls it
// (3.11.3 words an empty text otherwise); a token cut short at the end keeps the parser's
// message, which says what was wrong with it.
TEST(JsonTest, AValueCutShortIsAnUnexpectedEndButATokenCutShortIsNot) {
  const std::string end = "unexpected end of JSON input";
  const std::string at = "parse error at line 1, column ";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", end},
      {"  \n", end},
      {"[1", end},
      {"[\"a\",", end},
      {"{\"a\"", end},
      {"{\"a\": ", end},
      {"tru", at + "4: syntax error while parsing value - invalid literal; last read: 'tru'"},
      {"[1.", at + "4: syntax error while parsing value - invalid number; expected digit after "
                   "'.'; last read: '1.'"},
      {"\"abc", at + "5: syntax error while parsing value - invalid string: missing closing "
                     "quote; last read: '\"abc'"},
      {"[\"\\u12", at + "7: syntax error while parsing value - invalid string: '\\u' must be "
                        "followed by 4 hex digits; last read: '\"\\u12'"},
      {"[1] x", at + "5: syntax error while parsing value - invalid literal; last read: '1] "
                     "x'; expected end of input"},
  };
  for (const Case& c : cases) {
    Result<void> valid = validate(c.text);
    EXPECT_EQ(valid ? "valid" : valid.error().message, c.error) << c.text;
    Result<Value> value = parse(c.text);
    EXPECT_EQ(value ? "parsed" : value.error().message, c.error) << c.text;
  }
}

// Whatever it is given, compacting reads only the given bytes: held in a buffer of exactly
// their size, so that a read beyond it would show (and trip the address sanitizer).
TEST(JsonTest, CompactNeverReadsPastTheEnd) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string compacted;
  } cases[] = {
      {"{}\0 \"\\"s, "{}\0\"\\"s},
      {"\"\\"s, "\"\\"s},
      {"[ \"a\\\\\" , \"b\\"s, "[\"a\\\\\",\"b\\"s},
      {"\"\\\"", "\"\\\""},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(compact(std::string_view(bytes.data(), bytes.size())), c.compacted) << c.text;
  }
}

// Held in a buffer of exactly the text's size, so that a read beyond it would show (and trip
// the address sanitizer).
size_t endOfStringInExactBuffer(std::string_view text, size_t openingQuote) {
  std::vector<char> bytes(text.begin(), text.end());
  return endOfString(std::string_view(bytes.data(), bytes.size()), openingQuote);
}

TEST(JsonTest, EndOfStringHonoursEscapesAndNeverReadsPastTheEnd) {
  struct Case {
    std::string text;
    size_t openingQuote;
    size_t end;
  } cases[] = {
      {R"("")", 0, 2},
      {R"("abc" , "d")", 0, 5},
      {R"("abc" , "d")", 8, 11},
      {R"({"key":"value"})", 1, 6},
      {R"({"key":"value"})", 7, 14},
      // an escaped quote does not close it; an escaped backslash before a quote does not either
      {R"("say \"hi\"" x)", 0, 12},
      {R"("a\\" , "b")", 0, 5},
      {R"("a\\\"" , "b")", 0, 7},
      {R"("\\\\")", 0, 6},
      // \u escapes, a quote among them, and other escapes are text
      {R"("\u0022" x)", 0, 8},
      {R"("\u00e9\n\/\t" x)", 0, 14},
      // brackets, braces, commas and colons are text
      {R"("[{,:}]" ])", 0, 8},
      {"\"\xc3\xa9\" x", 0, 4},
      // left open: it ends with the text, also after a lone backslash
      {R"("abc)", 0, 4},
      {R"("ab\)", 0, 4},
      {R"("\")", 0, 3},
      {R"(")", 0, 1},
      {R"([ "a", "b\" ])", 7, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(endOfStringInExactBuffer(c.text, c.openingQuote), c.end)
        << c.text << " from " << c.openingQuote;
  }
}

// Members as key=raw text, in key order, or the error text.
std::string membersOf(std::string_view text) {
  auto members = objectMembers(text, "record");
  if (!members) return members.error().message;
  std::string listed;
  for (const auto& [key, raw] : *members) listed += "<" + key + "=" + raw + ">";
  return listed;
}

TEST(JsonTest, ObjectMembersKeepTheExactRawTextOfEachValue) {
  struct Case {
    std::string text;
    std::string members;
  } cases[] = {
      {"{}", ""},
      {" { } ", ""},
      {"null", ""},
      {" \n null\t", ""},
      {R"({"a":"x\"y","b":1})", R"(<a="x\"y"><b=1>)"},
      {R"({"a":"x\\","b":"\\\"","c":2})", R"(<a="x\\"><b="\\\""><c=2>)"},
      {R"({"a":"\u00e9\u0022","b":[1]})", R"(<a="\u00e9\u0022"><b=[1]>)"},
      // brackets, braces, commas and colons inside strings
      {R"({"a":"[{,}]:","b":"}","c":"]"})", R"(<a="[{,}]:"><b="}"><c="]">)"},
      {R"({"a":{"b":[1,{"c":"]"}],"d":{}},"e":[[],{}],"f":"{"})",
       R"(<a={"b":[1,{"c":"]"}],"d":{}}><e=[[],{}]><f="{">)"},
      // keys are unescaped; the same key written two ways is the same key, the later wins
      {R"({"k\"ey":1,"\u0041":2,"a\\":3,"x,y":4,"}":5})", R"(<A=2><a\=3><k"ey=1><x,y=4><}=5>)"},
      {R"({"\u00e9":1,"é":2})", "<é=2>"},
      {R"({"a":1,"b":2,"a":"two"})", R"(<a="two"><b=2>)"},
      // white space everywhere: around keys, colons and commas, and inside values as written
      {" \n{ \t\"a\" \r\n: \n [ 1 , \"x y\" ] \t, \"b\" :true }\n", R"(<a=[ 1 , "x y" ]><b=true>)"},
      // numbers and literals, last or not, end where the next token starts
      {R"({"a":-1.5e3})", "<a=-1.5e3>"},
      {R"({"a":0,"b":true})", "<a=0><b=true>"},
      {R"({"a":false })", "<a=false>"},
      {"{\"a\":null\n}", "<a=null>"},
      {R"({"a":12345678901234567890,"b":1E+2})", "<a=12345678901234567890><b=1E+2>"},
      // not an object
      {"[1]", "json: cannot unmarshal array into record"},
      {R"( "{}" )", "json: cannot unmarshal string into record"},
      {"-1", "json: cannot unmarshal number into record"},
      {"true", "json: cannot unmarshal bool into record"},
      {R"({"a":1,)", "unexpected end of JSON input"},
      {"", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) EXPECT_EQ(membersOf(c.text), c.members) << c.text;
}

// Text cut off inside a string: compacting keeps it as it is and reads no further; brackets
// inside a string, closed or not, nest nothing.
TEST(JsonTest, StringsLeftOpenOrHoldingBracketsAreText) {
  struct Case {
    std::string text;
    std::string compacted;
  } cases[] = {
      {R"({ "a" : "b c)", R"({"a":"b c)"},
      {R"([ "a\" , b)", R"(["a\" , b)"},
      {R"([ "a\\" , "b\)", R"(["a\\","b\)"},
      {R"( "[ { )", R"("[ { )"},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(compact(std::string_view(bytes.data(), bytes.size())), c.compacted) << c.text;
  }

  const std::string brackets(10001, '[');
  EXPECT_FALSE(tooDeep(std::string(10000, '[') + std::string(10000, ']')));
  EXPECT_TRUE(tooDeep(brackets));
  EXPECT_FALSE(tooDeep("[\"" + brackets + "\"]"));
  EXPECT_FALSE(tooDeep("[\"" + brackets));          // left open
  EXPECT_FALSE(tooDeep(R"(["\")" + brackets));      // an escaped quote keeps it open
  EXPECT_TRUE(tooDeep(R"(["\\")" + brackets));      // an escaped backslash does not
  EXPECT_TRUE(tooDeep(R"(["\u0022")" + brackets));  // nor does a \u escape
}

// Decoding errors name a parsed value's kind in the words they use for its text.
TEST(JsonTest, KindOfAValueIsTheKindOfItsText) {
  struct Case {
    std::string text;
    std::string_view kind;
  } cases[] = {
      {R"({"a":1})", "object"},
      {"{}", "object"},
      {"[]", "array"},
      {R"("")", "string"},
      {"true", "bool"},
      {"false", "bool"},
      {"null", "null"},
      {"0", "number"},
      {"-1.5e3", "number"},
      {"-7", "number"},
      {"18446744073709551615", "number"},
  };
  for (const Case& c : cases) {
    Result<Value> value = parse(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(kindOf(*value), c.kind) << c.text;
    EXPECT_EQ(kindOf(std::string_view(c.text)), c.kind) << c.text;
    EXPECT_EQ(kindOf(c.text), c.kind) << c.text;
  }
}

// A payload of an expected kind: null is that kind's empty value, another kind an error
// naming both.
TEST(JsonTest, ParseAsTakesNullForTheEmptyValueOfTheKind) {
  using Kind = Value::value_t;
  struct Case {
    std::string payload;
    Kind kind;
    std::string into;
    std::string outcome;  // the value's text or the error text
  } cases[] = {
      {"null", Kind::object, "object", "{}"},
      {" null\n", Kind::array, "array", "[]"},
      {"null", Kind::string, "string", R"("")"},
      {"null", Kind::boolean, "bool", "false"},
      {"null", Kind::number_float, "float64", "0.0"},
      {R"({ "b" : [1], "a" : null })", Kind::object, "object", R"({"a":null,"b":[1]})"},
      {R"([1, "x", null])", Kind::array, "array", R"([1,"x",null])"},
      {R"("t\"x")", Kind::string, "string", R"("t\"x")"},
      {"-3", Kind::number_float, "float64", "-3"},
      {"[1]", Kind::object, "object", "json: cannot unmarshal array into object"},
      {R"("{}")", Kind::object, "ValidationSchema",
       "json: cannot unmarshal string into ValidationSchema"},
      {"{}", Kind::array, "array", "json: cannot unmarshal object into array"},
      {"1.5", Kind::string, "string", "json: cannot unmarshal number into string"},
      {"true", Kind::object, "object", "json: cannot unmarshal bool into object"},
      {R"("1")", Kind::number_float, "float64", "json: cannot unmarshal string into float64"},
      {"", Kind::object, "object", "unexpected end of JSON input"},
      {"{", Kind::object, "object", "unexpected end of JSON input"},
      {"nul", Kind::object, "object",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; "
       "last read: 'nul'"},
  };
  for (const Case& c : cases) {
    Result<Value> value = parseAs(c.payload, c.kind, c.into);
    EXPECT_EQ(value ? dump(*value) : value.error().message, c.outcome) << c.payload;
  }
}

// Each maximal subpart of an ill-formed sequence inside a string becomes one U+FFFD.
TEST(JsonTest, InvalidUtf8InStringsIsReplacedAndEveryOtherByteKept) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string text;
    std::string replaced;
  } cases[] = {
      {"\"a\xff"
       "b\"",
       "\"a" + r + "b\""},
      {"\"\xfe\xff\"", "\"" + r + r + "\""},
      // a sequence cut short, by its string's end or by another byte, is one replacement
      {"\"\xc3\"", "\"" + r + "\""},
      {"\"\xe2\x82\"", "\"" + r + "\""},
      {"\"\xf0\x9f\x98"
       "x\"",
       "\"" + r + "x\""},
      // overlong forms, surrogates and code points past U+10FFFF are no sequence's start
      {"\"\xc0\xaf\"", "\"" + r + r + "\""},
      {"\"\xe0\x80\xaf\"", "\"" + r + r + r + "\""},
      {"\"\xed\xa0\x80\"", "\"" + r + r + r + "\""},
      {"\"\xf4\x90\x80\x80\"", "\"" + r + r + r + r + "\""},
      {"\"\xf5\"", "\"" + r + "\""},
      // the example of the Unicode standard
      {"\"a\xf1\x80\x80\xe1\x80\xc2"
       "b\x80"
       "c\x80\xbf"
       "d\"",
       "\"a" + r + r + r + "b" + r + "c" + r + r + "d\""},
      // well-formed text, escapes and keys
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {R"({"a\"":"\\)"
       "\xff\"}",
       R"({"a\"":"\\)" + r + "\"}"},
      {"{\"k\xff\": \"v\"}", "{\"k" + r + "\": \"v\"}"},
      // spacing, numbers and bytes outside strings are left for validation
      {"{ \"a\" : \"x\xff\" ,\n \"b\":1.50 }", "{ \"a\" : \"x" + r + "\" ,\n \"b\":1.50 }"},
      {"[1]\xff", "[1]\xff"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(replaceInvalidUtf8(c.text), c.replaced) << c.text;
}

// Strict: every sequence at its bounds, and each way a sequence can be ill-formed.
TEST(JsonTest, IsValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"\x7f \xc2\x80 \xdf\xbf", true},
      {"\xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf", true},
      {"\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf \xf0\x9f\x9a\x80", true},
      {"caf\xe9", false},           // Latin-1
      {"\x80", false},              // a continuation byte alone
      {"\xc3", false},              // cut at the end
      {"\xe2\x82", false},          // cut at the end
      {"\xe2\x82x", false},         // cut by another character
      {"\xc0\xaf", false},          // overlong, two bytes
      {"\xc1\xbf", false},          // overlong, two bytes
      {"\xe0\x9f\xbf", false},      // overlong, three bytes
      {"\xf0\x8f\xbf\xbf", false},  // overlong, four bytes
      {"\xed\xa0\x80", false},      // a surrogate, U+D800
      {"\xed\xbf\xbf", false},      // a surrogate, U+DFFF
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\xfe\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
