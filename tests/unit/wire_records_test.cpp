/*
 * Fixes the JSON text of requests and the way replies are read. Flags are built with MakeFlag and
 * MakeFlags and put in a CliCommand, which serializeRequest turns into the text to send and
 * maskedRequest into a copy with its secrets hidden. Replies are read in two steps:
 * decodeResponseMessage reads the envelope and keeps its response as raw text, and decodeResponse
 * reads text of that inner form. Failures come back as a Result with an exact message, which the
 * tests compare too.
 */
#include <gtest/gtest.h>

#include <string>

#include "wire/records.h"

using namespace tavori;
using namespace tavori::wire;

namespace {

// The whole text is compared, so the order of the members, the absence of spaces and the defaults
// are all fixed. Flags that were not set are sent as null, and an unset token as an empty string.
TEST(WireRecordsTest, RequestEnvelopeIsCompactAndOrdered) {
  CliCommand command;
  command.command = "secret";
  command.subcommand = "list";
  EXPECT_EQ(serializeRequest(command),
            R"({"workflow_id":"cli_request","slack_user":"","input":{"command":"secret",)"
            R"("subcommand":"list","flags":null,"version":"0.8.0","version_hash":"n/a",)"
            R"("auth_token":""}})");

  // Given as z, a, m and sent as a, m, z: flags are ordered by key, unlike the members around
  // them, which keep a fixed order of their own. The quote in the token has to come out escaped.
  command.flags = MakeFlags({MakeFlag("z", "last"), MakeFlag("a", true), MakeFlag("m", {1, 2})});
  command.authToken = "tok\"en";
  EXPECT_EQ(serializeRequest(command),
            R"({"workflow_id":"cli_request","slack_user":"","input":{"command":"secret",)"
            R"("subcommand":"list","flags":{"a":true,"m":[1,2],"z":"last"},"version":"0.8.0",)"
            R"("version_hash":"n/a","auth_token":"tok\"en"}})");
}

TEST(WireRecordsTest, MakeFlagsLaterMapWinsAndNeverNull) {
  // No flags give an empty object, not the null that a command has when its flags were not set at
  // all.
  EXPECT_EQ(json::dump(MakeFlags({})), "{}");
  EXPECT_EQ(json::dump(MakeFlags({MakeFlag("k", "first"), MakeFlag("k", "second")})),
            R"({"k":"second"})");
}

// Raw JSON loses the spaces between its tokens and nothing else. 1E2 and -0 keep their spelling, z
// stays before a, and the space inside "x y" survives. Parsing the value and writing it again
// could change the numbers and the order.
TEST(WireRecordsTest, RawFlagTravelsAsWrittenInRequestAndEcho) {
  CliCommand command;
  command.command = "action";
  command.subcommand = "execute";
  command.flags = MakeFlags({MakeFlag("secret-value", "hunter2"),
                             MakeFlag("input", json::raw(R"({"z": 1E2, "a": "x y", "z": -0})"))});
  command.authToken = "tok";
  // The same text is looked for in both outputs, as masking must leave an ordinary raw flag alone.
  // It stands first among the flags because "input" sorts before "secret-value".
  const std::string input = R"("input":{"z":1E2,"a":"x y","z":-0})";
  std::string sent = serializeRequest(command);
  EXPECT_NE(sent.find(R"("flags":{)" + input + R"(,"secret-value":"hunter2"})"), std::string::npos)
      << sent;
  std::string masked = maskedRequest(command);
  EXPECT_NE(masked.find(R"("flags":{)" + input + R"(,"secret-value":"[masked]"})"),
            std::string::npos)
      << masked;
}

TEST(WireRecordsTest, InvalidUtf8IsReplacedNotFatal) {
  CliCommand command;
  // The literal is split because a hex escape takes as many hex digits as follow, and "b" is one:
  // unsplit, it would be read as part of the escape. The expected bytes EF BF BD are U+FFFD in
  // UTF-8 and are split from "b" for the same reason.
  command.flags = MakeFlag("name", std::string("a\xff"
                                               "b"));
  EXPECT_NE(serializeRequest(command).find("\"a\xEF\xBF\xBD"
                                           "b\""),
            std::string::npos);
}

TEST(WireRecordsTest, MaskedRequestHidesTokenAndSecretValue) {
  CliCommand command;
  command.command = "secret";
  command.subcommand = "create";
  command.flags = MakeFlags({MakeFlag("secret-name", "db"), MakeFlag("secret-value", "hunter2")});
  command.authToken = "eyJhbGciOi.secret.token";
  std::string masked = maskedRequest(command);
  // The secret's value and the token must be gone, while the secret's name stays readable.
  EXPECT_EQ(masked.find("hunter2"), std::string::npos);
  EXPECT_EQ(masked.find("eyJhbGciOi"), std::string::npos);
  EXPECT_NE(masked.find(R"("secret-name":"db")"), std::string::npos);
  // The placeholder is the same whatever the value, so it tells no length.
  command.flags = MakeFlag("secret-value", "x");
  // An empty token must look the same as a set one in the masked text.
  command.authToken = "";
  std::string other = maskedRequest(command);
  // Returns a member's string value with its quotes. The 3 skips the two quotes and the colon
  // around the key: in `"a":"x"` the value starts at 0 + 1 + 3 = 4, its closing quote is at 6, and
  // the 3 characters from 4 are `"x"`. It stops at the first quote inside the value, so it suits
  // values without escaped quotes.
  auto valueOf = [](const std::string& text, const std::string& key) {
    size_t start = text.find("\"" + key + "\":") + key.size() + 3;
    return text.substr(start, text.find('"', start + 1) - start + 1);
  };
  EXPECT_EQ(valueOf(masked, "secret-value"), valueOf(other, "secret-value"));
  EXPECT_EQ(valueOf(masked, "auth_token"), valueOf(other, "auth_token"));
}

// An integration's configuration holds its credentials: masked whatever its JSON form.
TEST(WireRecordsTest, MaskedRequestHidesIntegrationConfig) {
  // A JSON object, plain text and nothing at all: each must give the same masked text, so the form
  // of the configuration does not show either.
  for (const std::string config : {R"({"api_key":"hunter2"})", "hunter2", ""}) {
    CliCommand command;
    command.command = "integration";
    command.subcommand = "enable";
    command.flags =
        MakeFlags({MakeFlag("integration-type", "slack"), MakeFlag("integration-config", config)});
    std::string masked = maskedRequest(command);
    EXPECT_NE(
        masked.find(R"("flags":{"integration-config":"[masked]","integration-type":"slack"})"),
        std::string::npos)
        << masked;
    // Masking is for the shown copy; the request that is sent still holds the configuration. It
    // travels as a JSON string, so a configuration that is itself JSON has its quotes escaped.
    EXPECT_NE(serializeRequest(command).find(json::dump(json::Value(config))), std::string::npos)
        << config;
  }
}

TEST(WireRecordsTest, DecodeResponseMessage) {
  // A response is expected exactly as it stood in the payload, with its inner spaces and escapes.
  // An absent one gives empty text and a null one the text "null". When a member is given twice
  // the later one wins, so true followed by false reads as 0.
  struct Case {
    std::string payload;
    std::string outcome;  // "success|error|response" or the error text
  } cases[] = {
      {R"({"success":true,"response":{"type":"string"} ,"extra":1})", R"(1||{"type":"string"})"},
      {R"({"success":false,"error":"nope","hint":"h","request":{"a":1}})", "0|nope|"},
      {R"({"success":true,"response":null,"error":null})", "1||null"},
      {R"({"success":1})", "json: cannot unmarshal number into field \"success\" of type bool"},
      {R"({"error":["x"]})", "json: cannot unmarshal array into field \"error\" of type string"},
      {R"([1,2])", "json: cannot unmarshal array into CliResponseMessage"},
      {R"("text")", "json: cannot unmarshal string into CliResponseMessage"},
      {"", "unexpected end of JSON input"},
      {R"({"success":true,)", "unexpected end of JSON input"},
      // the library would skip a byte order mark; JSON text has none
      {"\xEF\xBB\xBF{\"success\":true}",
       "parse error at line 1, column 1: syntax error while parsing value - a byte order mark "
       "cannot start JSON text"},
      {R"({"success":true,"success":false})", "0||"},
      {R"({"response":{"a":"\u00e9 \"q\""}, "success":true})", R"(1||{"a":"\u00e9 \"q\""})"},
      // ill-formed UTF-8 reads as U+FFFD, in decoded members and raw ones alike
      {"{\"success\":true,\"error\":\"e\xff\",\"response\":{ \"a\" : \"x\xc3\" , \"b\":1.50 }}",
       "1|e\xEF\xBF\xBD|{ \"a\" : \"x\xEF\xBF\xBD\" , \"b\":1.50 }"},
  };
  for (const Case& c : cases) {
    Result<CliResponseMessage> message = decodeResponseMessage(c.payload);
    // Joins the members so that one comparison covers them; to_string shows the bool as 1 or 0. A
    // failed reading gives its error text instead, and the message is not touched then.
    std::string got =
        message ? std::to_string(message->success) + "|" + message->error + "|" + message->response
                : message.error().message;
    EXPECT_EQ(got, c.outcome) << c.payload;
  }
  // Bare text is not JSON. Only the failure is checked, not its wording.
  EXPECT_FALSE(decodeResponseMessage("ok").has_value());
}

TEST(WireRecordsTest, DeepNestingIsRefusedNotOverflowed) {
  // Makes that many arrays inside one another: a depth of 2 gives "[[]]".
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Nesting this deep has to end in an error and not in a stack overflow. The 5000 levels below
  // must still be read and come back unchanged, so the limit lies somewhere between the two.
  EXPECT_EQ(decodeResponseMessage(nested(100000)).error().message, "exceeded max depth");
  std::string deepResponse = nested(5000);
  Result<CliResponseMessage> message =
      decodeResponseMessage(R"({"success":true,"response":)" + deepResponse + "}");
  ASSERT_TRUE(message.has_value()) << message.error().message;
  EXPECT_EQ(message->response, deepResponse);
  // Brackets inside a string are text and do not count as nesting, so 20000 of them parse, and the
  // object has its one member.
  EXPECT_EQ(json::parse(R"({"a":")" + std::string(20000, '[') + R"("})").value().size(), 1u);
}

TEST(WireRecordsTest, DecodeResponse) {
  // fields is parsed, and prints without spaces when dumped, while response keeps its text and so
  // the spaces in "[ 1, 2 ]". A field that is not a string, like the 1 here, is accepted.
  Result<CliResponse> response = decodeResponse(
      R"({"type":"columns","fields":["a",1],"resource_name":"r","error":"e","response":[ 1, 2 ]})");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->type, "columns");
  EXPECT_EQ(response->fields.dump(), R"(["a",1])");
  EXPECT_EQ(response->resourceName, "r");
  EXPECT_EQ(response->error, "e");
  EXPECT_EQ(response->response, "[ 1, 2 ]");

  EXPECT_EQ(decodeResponse("").error().message, "unexpected end of JSON input");
  EXPECT_EQ(decodeResponse(R"({"fields":"x"})").error().message,
            "json: cannot unmarshal string into field \"fields\" of type array");
  // A bare null is read as a response with nothing set, not as an error.
  EXPECT_TRUE(decodeResponse("null").has_value());
  // A null payload is a value for the printers and the commands; an absent one is none.
  EXPECT_EQ(decodeResponse(R"({"response":null})").value().response, "null");
  EXPECT_EQ(decodeResponse(R"({"type":"string"})").value().response, "");
}

// Puts a reading on one line for the tables below: the members joined by "|", or the error text if
// it failed. The error has to be handled first, since a failed Result holds no members to read.
std::string describe(const Result<CliResponse>& read) {
  if (!read) return read.error().message;
  return read->type + "|" + read->resourceName + "|" + read->error + "|" +
         json::dump(read->fields) + "|" + read->response;
}

// The same for the envelope, with the hint included, which the earlier envelope test leaves out.
std::string describe(const Result<CliResponseMessage>& read) {
  if (!read) return read.error().message;
  return std::to_string(read->success) + "|" + read->error + "|" + read->hint + "|" +
         read->response;
}

TEST(WireRecordsTest, DecodeResponseTable) {
  // An empty object and a bare null both leave each member empty, and "[]" in the outcome is the
  // dump of empty fields. In the last case the bad byte is the 11th of the text, after the ten
  // bytes of `{"type":"a`, which is the column that the error names.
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
    EXPECT_EQ(describe(decodeResponse(c.raw)), c.outcome) << c.raw;
  }
}

TEST(WireRecordsTest, DecodeResponseMessageTable) {
  // Adds the hint to what the earlier envelope test covers. A null success reads as false, so it
  // shows as 0, while a number in its place is an error. A null response still comes back as the
  // text "null".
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
    EXPECT_EQ(describe(decodeResponseMessage(c.payload)), c.outcome) << c.payload;
  }
}

}  // namespace
