#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel.h"
#include "json/fields.h"

using namespace tavori;
using namespace tavori::json;

namespace {

// The reply records of the channel, read through field tables: they decode exactly as the
// channel's own decoders do.
Fields responseFields(channel::CliResponse& record) {
  return {{"type", textField(record.type)},
          {"resource_name", textField(record.resourceName)},
          {"error", textField(record.error)},
          {"fields", arrayField(record.fields)},
          {"response", rawField(record.response)}};
}

Fields messageFields(channel::CliResponseMessage& record) {
  return {{"error", textField(record.error)},
          {"success", boolField(record.success)},
          {"hint", textField(record.hint)},
          {"response", rawField(record.response)}};
}

std::string describe(const Result<channel::CliResponse>& read) {
  if (!read) return read.error().message;
  return read->type + "|" + read->resourceName + "|" + read->error + "|" + dump(read->fields) +
         "|" + read->response;
}

std::string describe(const Result<channel::CliResponseMessage>& read) {
  if (!read) return read.error().message;
  return std::to_string(read->success) + "|" + read->error + "|" + read->hint + "|" +
         read->response;
}

TEST(JsonFieldsTest, ResponseTableDecodesAsTheChannelDoes) {
  struct Case {
    std::string raw;
    std::string outcome;  // type|resource name|error|fields|response, or the error text
  } cases[] = {
      {R"({"type":"columns","fields":["a",1],"resource_name":"r","error":"e","response":[ 1, 2 ]})",
       R"(columns|r|e|["a",1]|[ 1, 2 ])"},
      // null members leave their fields empty; a null response is a payload, "null"
      {R"({"type":null,"resource_name":null,"error":null,"fields":null,"response":null})",
       "|||[]|null"},
      // an absent response is none at all
      {R"({"type":"string"})", "string|||[]|"},
      {R"({"response":{ "b" : [1, 2],"a":"\u00e9 \"q\"" }})",
       R"(|||[]|{ "b" : [1, 2],"a":"\u00e9 \"q\"" })"},
      {R"({"response":"text"})", R"(|||[]|"text")"},
      // unknown members are ignored, a later key wins
      {R"({"extra":{"type":1},"type":"a","type":"b","hint":[]})", "b|||[]|"},
      {"null", "|||[]|"},
      {" { } ", "|||[]|"},
      // one member of the wrong type fails the whole reading: the first in key order
      {R"({"fields":"x"})", "json: cannot unmarshal string into field \"fields\" of type array"},
      {R"({"type":1,"error":true})",
       "json: cannot unmarshal bool into field \"error\" of type string"},
      {R"({"resource_name":{},"response":1})",
       "json: cannot unmarshal object into field \"resource_name\" of type string"},
      {"[]", "json: cannot unmarshal array into CliResponse"},
      {R"("{}")", "json: cannot unmarshal string into CliResponse"},
      {"", "unexpected end of JSON input"},
      // text that is not UTF-8 is refused here: replacing it is for the reader of the payload
      {"{\"type\":\"a\xff\"}",
       "parse error at line 1, column 11: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"a\xff'"},
  };
  for (const Case& c : cases) {
    channel::CliResponse record;
    Result<void> read = readFields(c.raw, "CliResponse", responseFields(record));
    EXPECT_EQ(describe(read ? Result<channel::CliResponse>(record) : std::unexpected(read.error())),
              c.outcome)
        << c.raw;
    EXPECT_EQ(describe(channel::decodeResponse(c.raw)), c.outcome) << c.raw;
  }
}

TEST(JsonFieldsTest, MessageTableDecodesAsTheChannelDoes) {
  struct Case {
    std::string payload;
    std::string outcome;  // success|error|hint|response, or the error text
  } cases[] = {
      {R"({"success":true,"response":{"type":"string"} ,"extra":1})", R"(1|||{"type":"string"})"},
      {R"({"success":false,"error":"nope","hint":"h","request":{"a":1}})", "0|nope|h|"},
      {R"({"success":null,"error":null,"hint":null,"response":null})", "0|||null"},
      {R"({"success":1})", "json: cannot unmarshal number into field \"success\" of type bool"},
      {R"({"hint":["x"]})", "json: cannot unmarshal array into field \"hint\" of type string"},
      {R"([1,2])", "json: cannot unmarshal array into CliResponseMessage"},
      // bytes that are not UTF-8, replaced before reading, read as U+FFFD in every member
      {"{\"success\":true,\"error\":\"e\xff\",\"response\":{ \"a\" : \"x\xc3\" }}",
       "1|e\xEF\xBF\xBD||{ \"a\" : \"x\xEF\xBF\xBD\" }"},
  };
  for (const Case& c : cases) {
    channel::CliResponseMessage record;
    Result<void> read =
        readFields(replaceInvalidUtf8(c.payload), "CliResponseMessage", messageFields(record));
    EXPECT_EQ(describe(read ? Result<channel::CliResponseMessage>(record)
                            : std::unexpected(read.error())),
              c.outcome)
        << c.payload;
    EXPECT_EQ(describe(channel::decodeResponseMessage(c.payload)), c.outcome) << c.payload;
  }
}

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
