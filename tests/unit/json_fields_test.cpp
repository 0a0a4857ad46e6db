#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/fields.h"

using namespace tavori;
using namespace tavori::json;

namespace {

// A record of every kind of field, for the map of members present.
struct Record {
  bool flag = false;
  std::string text;
  Value array = Value::array();
  std::vector<std::string> texts;
  std::string raw;
};

Fields recordFields(Record& record) {
  return {{"flag", boolField(record.flag)},
          {"text", textField(record.text)},
          {"array", arrayField(record.array)},
          {"texts", textListField(record.texts)},
          {"raw", rawField(record.raw)}};
}

TEST(JsonFieldsTest, MemberMapShowsFieldsAsDecodedAndOthersAsTheyCame) {
  struct Case {
    std::string raw;
    std::string outcome;  // the fields, then the map of members, or the error text
  } cases[] = {
      {R"({"flag":true,"text":"t","array":[1,{}],"texts":["a","b"],"raw":{ "z" : 1E2 }})",
       R"(1|t|[1,{}]|<a><b>|{ "z" : 1E2 } )"
       R"({"array":[1,{}],"flag":true,"raw":{"z":100.0},"text":"t","texts":["a","b"]})"},
      // null reads as each field's empty value, and shows so; a raw null stays null
      {R"({"flag":null,"text":null,"array":null,"texts":null,"raw":null})",
       R"(0||[]||null {"array":[],"flag":false,"raw":null,"text":"","texts":[]})"},
      {R"({"texts":["a",null,"c"]})", R"(0||[]|<a><><c>| {"texts":["a","","c"]})"},
      // members of no field come as they are, absent ones not at all
      {R"({"other":{"n":1.50,"l":[null]},"text":"x"})",
       R"(0|x|[]|| {"other":{"l":[null],"n":1.5},"text":"x"})"},
      {"null", "0||[]|| {}"},
      {R"({"texts":["a",2]})", "json: cannot unmarshal number into field \"texts\" of type string"},
      {R"({"texts":[["a"]]})", "json: cannot unmarshal array into field \"texts\" of type string"},
      {R"({"texts":{}})", "json: cannot unmarshal object into field \"texts\" of type array"},
      {R"({"array":"[]"})", "json: cannot unmarshal string into field \"array\" of type array"},
      {R"({"flag":"true"})", "json: cannot unmarshal string into field \"flag\" of type bool"},
      {"1", "json: cannot unmarshal number into Record"},
  };
  for (const Case& c : cases) {
    Record record;
    Result<Value> members = readFieldsAndMembers(c.raw, "Record", recordFields(record));
    std::string texts;
    for (const std::string& text : record.texts) texts += "<" + text + ">";
    std::string outcome = members ? std::to_string(record.flag) + "|" + record.text + "|" +
                                        dump(record.array) + "|" + texts + "|" + record.raw + " " +
                                        dump(*members)
                                  : members.error().message;
    EXPECT_EQ(outcome, c.outcome) << c.raw;

    // Without the map, the fields read the same.
    Record alone;
    Result<void> read = readFields(c.raw, "Record", recordFields(alone));
    EXPECT_EQ(read.has_value(), members.has_value()) << c.raw;
    if (read && members) {
      EXPECT_EQ(alone.flag, record.flag) << c.raw;
      EXPECT_EQ(alone.text, record.text) << c.raw;
      EXPECT_EQ(alone.array, record.array) << c.raw;
      EXPECT_EQ(alone.texts, record.texts) << c.raw;
      EXPECT_EQ(alone.raw, record.raw) << c.raw;
    }
  }
}

}  // namespace
