/*
 * Feeds JSON reply texts to the workflow reply readers and compares what comes out with one-line
 * texts. The first test checks the decoded fields together with the member map, the second the
 * members that are kept as raw JSON, and the third the debug dumps written while a reply is read.
 * A reader gives either a record with its member map or an error, and errors are compared by their
 * exact wording. The third test also depends on process state: it sets TAVORI_DEBUG before each
 * read and clears it at the end.
 */
#include "commands/workflow_replies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug.h"

using namespace tavori;
using namespace tavori::commands;

namespace {

// The angle brackets make an empty list differ from a list holding an empty string: the first
// gives no text, the second "<>". So inputs of ["a",null] read as "<a><>", which shows that the
// null element was kept as an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += "<" + item + ">";
  return text;
}

// The record's fields and the member map, as one line of text.
std::string describe(const WithMembers<ValidationSchema>& read) {
  const ValidationSchema& s = read.record;
  // Ten fields with nine bars between them, then a space and the map. The flag prints as 1 or 0,
  // so a record with nothing set reads "0" and nine bars. A new field added here shifts the
  // expected text of every successful case.
  return std::to_string(s.isValid) + "|" + s.author + "|" + s.type + "|" + s.trigger + "|" +
         joined(s.steps) + "|" + joined(s.actions) + "|" + joined(s.inputs) + "|" +
         joined(s.tokens) + "|" + s.reason + "|" + joined(s.conditions) + " " +
         memberMapText(read.members);
}

// The table fixes several rules. Empty text is an error, while "null" and "{}" give a default
// record and an empty map. A null member leaves its field at the default yet stays in the map, as
// in "steps:[]" and "type:". An undeclared member such as "extra" appears in the map alone. Of two
// members with the same name the last wins. The map prints its names sorted, whatever their order
// in the reply.
TEST(WorkflowRepliesTest, ValidationSchemaWithItsMemberMap) {
  // A wrong type inside a list is reported with the element's type, not the list's: steps of "a"
  // fails against array, steps of ["a",1] against string.
  struct Case {
    std::string raw;
    std::string outcome;  // the fields and the map, or the error text
  } cases[] = {
      {R"({"is_valid":true,"author":"ann","type":"event","trigger":"push","steps":["a","b"],)"
       R"("actions":["x"],"inputs":["env"],"tokens":["t"],"reason":"","conditions":["c"]})",
       "1|ann|event|push|<a><b>|<x>|<env>|<t>||<c> map[actions:[x] author:ann conditions:[c] "
       "inputs:[env] is_valid:true reason: steps:[a b] tokens:[t] trigger:push type:event]"},
      // members of its own as decoded, the others as they came
      {R"({"is_valid":false,"reason":"no steps","extra":{"n":1000000,"z":null,"l":[1.5,"s"]}})",
       "0||||||||no steps| map[extra:map[l:[1.5 s] n:1e+06 z:<nil>] is_valid:false reason:no "
       "steps]"},
      {R"({"steps":null,"type":null,"inputs":["a",null]})",
       "0||||||<a><>||| map[inputs:[a ] steps:[] type:]"},
      {"null", "0||||||||| map[]"},
      {"{}", "0||||||||| map[]"},
      {R"({"type":"a","type":"b"})", "0||b||||||| map[type:b]"},
      {"", "unexpected end of JSON input"},
      {"[]", "json: cannot unmarshal array into ValidationSchema"},
      {R"("valid")", "json: cannot unmarshal string into ValidationSchema"},
      {R"({"is_valid":"true"})",
       "json: cannot unmarshal string into field \"is_valid\" of type bool"},
      {R"({"steps":"a"})", "json: cannot unmarshal string into field \"steps\" of type array"},
      {R"({"steps":["a",1]})", "json: cannot unmarshal number into field \"steps\" of type string"},
      {R"({"conditions":[true]})",
       "json: cannot unmarshal bool into field \"conditions\" of type string"},
      {R"({"reason":{}})", "json: cannot unmarshal object into field \"reason\" of type string"},
  };
  for (const Case& c : cases) {
    // describe runs only when there is a value, so one comparison serves both successes and
    // failures. EXPECT rather than ASSERT lets the later cases run after a mismatch, and the raw
    // JSON in the message tells which case it was.
    Result<WithMembers<ValidationSchema>> read = readValidationSchema(c.raw);
    EXPECT_EQ(read ? describe(*read) : read.error().message, c.outcome) << c.raw;
  }
}

TEST(WorkflowRepliesTest, RawMembersKeepTheirExactText) {
  Result<WithMembers<AdminCommandResponse>> admin = readAdminCommandResponse(
      R"({"success":true,"command":"execute","error_code":"","validation":null,)"
      R"("execution_result":{"workflow_name":"w","variables":{ "b" : [1, 2],"a":"\u00e9" }}})");
  // ASSERT stops the test here on a failure, because the lines below dereference the result.
  ASSERT_TRUE(admin.has_value()) << admin.error().message;
  EXPECT_TRUE(admin->record.success);
  // A member that is present with the value null keeps the four letters "null", which sets it
  // apart from an absent one, whose text is empty.
  EXPECT_EQ(admin->record.validation, "null");
  // The raw text of the outer reply is the whole input of the second reader, so the variables
  // checked below have come through two reads unchanged.
  Result<WithMembers<ExecutionResult>> result = readExecutionResult(admin->record.executionResult);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->record.workflowName, "w");
  EXPECT_EQ(result->record.variables, R"({ "b" : [1, 2],"a":"\u00e9" })");

  Result<WithMembers<AdminCommandResponse>> bare = readAdminCommandResponse(R"({"success":false})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->record.validation, "");  // absent: no text at all
  EXPECT_EQ(bare->record.executionResult, "");
  // This is what passing on an absent execution result leads to: the empty text is an error, not
  // an empty record.
  EXPECT_EQ(readExecutionResult("").error().message, "unexpected end of JSON input");
  EXPECT_EQ(readAdminCommandResponse(R"({"success":true,"error_code":7})").error().message,
            "json: cannot unmarshal number into field \"error_code\" of type string");
}

// The dumps go where the reply is read, in the order read, only with TAVORI_DEBUG set.
TEST(WorkflowRepliesTest, SchemaReplyDumpsItsMemberMaps) {
  // Any non-empty value turns the dumps on, "0" included; empty and unset leave them off. The
  // reply's map comes first and shows validation as <nil> even where the reply carried one or had
  // none. The schema is read, and its map dumped, only after success: with success false a missing
  // validation is no error, with success true it fails once the first map is already written. A
  // reply that cannot be decoded dumps nothing.
  struct Case {
    const char* debug;  // TAVORI_DEBUG, none when unset
    std::string payload;
    std::string dumps;
    std::string outcome;  // success|error code|valid|reason, or the error text
  } cases[] = {
      {"0", R"({"success":true,"command":"validate","validation":{"is_valid":true,"x":[1]}})",
       "map[command:validate success:true validation:<nil>]\nmap[is_valid:true x:[1]]\n", "1||1|"},
      {"true", R"({"success":false,"error_code":"no such workflow"})",
       "map[error_code:no such workflow success:false validation:<nil>]\n",
       "0|no such workflow|0|"},
      {"1", "null", "map[validation:<nil>]\n", "0||0|"},
      {"1", R"({"success":true,"validation":null})", "map[success:true validation:<nil>]\nmap[]\n",
       "1||0|"},
      {"1", R"({"success":true})", "map[success:true validation:<nil>]\n",
       "unexpected end of JSON input"},
      {"", R"({"success":true,"validation":{"is_valid":false,"reason":"r"}})", "", "1||0|r"},
      {nullptr, R"({"success":true,"validation":{"is_valid":true}})", "", "1||1|"},
      {"1", R"({"success":"yes"})", "",
       "json: cannot unmarshal string into field \"success\" of type bool"},
  };
  for (const Case& c : cases) {
    // The variable outlives a loop turn, so each case has to replace or remove what the one before
    // it set. The final argument 1 makes setenv overwrite an existing value, and a null pointer
    // stands for removal, since setenv needs a string.
    if (c.debug) {
      setenv("TAVORI_DEBUG", c.debug, 1);
    } else {
      unsetenv("TAVORI_DEBUG");
    }
    // A new temporary file for each case starts at position 0 and disappears when closed, so no
    // dump runs into the next one.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    wire::CliResponse resp;
    resp.response = c.payload;
    // The switch is read from the environment here, in each turn, which is why the variable has to
    // be set above.
    Result<SchemaReply> reply = readSchemaReply(resp, readDebugSwitch().showMembers, out);
    // The position after the last write is the number of bytes written, so it must be taken before
    // the rewind. For "map[validation:<nil>]" and its line end that is 22.
    std::string dumps(static_cast<size_t>(std::ftell(out)), '\0');
    // A stream that was written to has to be repositioned or flushed before it is read.
    std::rewind(out);
    // With no dumps the size is 0, fread returns 0 and the check still holds.
    EXPECT_EQ(std::fread(dumps.data(), 1, dumps.size(), out), dumps.size());
    std::fclose(out);
    // Compared before the outcome and whether or not the read succeeded, because a failing read
    // may already have written the first map.
    EXPECT_EQ(dumps, c.dumps) << c.payload;
    std::string outcome = reply ? std::to_string(reply->success) + "|" + reply->errorCode + "|" +
                                      std::to_string(reply->schema.isValid) + "|" +
                                      reply->schema.reason
                                : reply.error().message;
    EXPECT_EQ(outcome, c.outcome) << c.payload;
  }
  // Keeps the last case's setting from reaching tests that run later in the same process.
  unsetenv("TAVORI_DEBUG");
}

}  // namespace
