/*
 * Decodes the JSON payload of a workflow command's reply into typed records, each paired with a
 * map of its members. One template does the reading, and a small table per record says which JSON
 * key fills which field. Nested objects stay raw text in the outer record and are decoded by a
 * second call, so readSchemaReply first reads the outer reply and goes on to its validation text
 * only when the command succeeded.
 */
#include "commands/workflow_replies.h"

#include "json/fields.h"
#include "render/text.h"
#include "streams.h"

namespace tavori::commands {

namespace {

using json::boolField;
using json::rawField;
using json::textField;
using json::textListField;

// The field table refers to read.record itself, so decoding writes straight into the record that
// is returned; an error returns before the half-filled record can be used.
template <typename Record>
Result<WithMembers<Record>> readRecord(std::string_view raw, std::string_view what,
                                       json::Fields (*fieldsOf)(Record&)) {
  WithMembers<Record> read;
  read.members = TRY_VALUE(json::readFieldsAndMembers(raw, what, fieldsOf(read.record)));
  return read;
}

// The two raw fields are kept as text because each is a document of its own, handed later to
// readValidationSchema or readExecutionResult.
json::Fields adminFields(AdminCommandResponse& record) {
  return {{"success", boolField(record.success)},
          {"command", textField(record.command)},
          {"error_code", textField(record.errorCode)},
          {"validation", rawField(record.validation)},
          {"execution_result", rawField(record.executionResult)}};
}

json::Fields executionFields(ExecutionResult& record) {
  return {{"workflow_name", textField(record.workflowName)},
          {"success", boolField(record.success)},
          {"error", textField(record.error)},
          {"variables", rawField(record.variables)}};
}

json::Fields schemaFields(ValidationSchema& record) {
  return {
      {"is_valid", boolField(record.isValid)},  {"author", textField(record.author)},
      {"type", textField(record.type)},         {"trigger", textField(record.trigger)},
      {"steps", textListField(record.steps)},   {"actions", textListField(record.actions)},
      {"inputs", textListField(record.inputs)}, {"tokens", textListField(record.tokens)},
      {"reason", textField(record.reason)},     {"conditions", textListField(record.conditions)}};
}

void printMembers(std::FILE* out, const json::Value& members) {
  std::string line = memberMapText(members) + "\n";
  write(out, line);
}

}  // namespace

Result<WithMembers<AdminCommandResponse>> readAdminCommandResponse(std::string_view raw) {
  return readRecord(raw, "AdminCommandResponse", adminFields);
}

Result<WithMembers<ExecutionResult>> readExecutionResult(std::string_view raw) {
  return readRecord(raw, "ExecutionResult", executionFields);
}

Result<WithMembers<ValidationSchema>> readValidationSchema(std::string_view raw) {
  return readRecord(raw, "ValidationSchema", schemaFields);
}

std::string memberMapText(const json::Value& members) { return render::textForm(members); }

Result<SchemaReply> readSchemaReply(const wire::CliResponse& resp, bool showMembers,
                                    std::FILE* out) {
  WithMembers<AdminCommandResponse> admin = TRY_VALUE(readAdminCommandResponse(resp.response));
  if (showMembers) {
    json::Value shown = admin.members;
    // Done on the copy, so admin.members is unchanged; the assignment also adds the key when the
    // reply had none.
    shown["validation"] = nullptr;  // the schema is shown by the second map
    printMembers(out, shown);
  }
  SchemaReply reply{.success = admin.record.success, .errorCode = admin.record.errorCode};
  // Returns before the validation text is parsed, since a refused command may carry none; the
  // schema keeps its defaults, with isValid false.
  if (!reply.success) return reply;

  WithMembers<ValidationSchema> schema = TRY_VALUE(readValidationSchema(admin.record.validation));
  // Reached only if the schema decoded, so a malformed one leaves just the first map on the
  // output.
  if (showMembers) printMembers(out, schema.members);
  reply.schema = std::move(schema.record);
  return reply;
}

}  // namespace tavori::commands
