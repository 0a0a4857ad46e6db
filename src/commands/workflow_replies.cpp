#include "commands/workflow_replies.h"

#include <cstdlib>
#include <functional>
#include <map>

#include "render/text.h"

namespace tavori::commands {

namespace {

// Decodes one member's raw text into its field and gives back the decoded value for the map.
using FieldReader = std::function<Result<json::Value>(std::string_view raw, std::string_view key)>;
using Fields = std::map<std::string, FieldReader, std::less<>>;

FieldReader boolField(bool& field) {
  return [&field](std::string_view raw, std::string_view key) -> Result<json::Value> {
    Result<bool> value = json::readBool(raw, key);
    if (!value) return std::unexpected(value.error());
    field = *value;
    return json::Value(field);
  };
}

FieldReader textField(std::string& field) {
  return [&field](std::string_view raw, std::string_view key) -> Result<json::Value> {
    Result<std::string> value = json::readString(raw, key);
    if (!value) return std::unexpected(value.error());
    field = std::move(*value);
    return json::Value(field);
  };
}

// A list of texts; a null element reads as the empty text.
FieldReader textListField(std::vector<std::string>& field) {
  return [&field](std::string_view raw, std::string_view key) -> Result<json::Value> {
    Result<json::Value> array = json::readArray(raw, key);
    if (!array) return std::unexpected(array.error());
    std::vector<std::string> texts;
    for (const json::Value& element : *array) {
      if (!element.is_string() && !element.is_null()) {
        return json::cannotUnmarshalField(json::kindOf(element), key, "string");
      }
      texts.push_back(element.is_string() ? element.get<std::string>() : "");
    }
    field = std::move(texts);
    return json::Value(field);
  };
}

// Kept as the exact text received, for a later reader or for printing unchanged.
FieldReader rawField(std::string& field) {
  return [&field](std::string_view raw, std::string_view) -> Result<json::Value> {
    field = std::string(raw);
    return json::parse(raw);
  };
}

Result<json::Value> readMembers(std::string_view raw, std::string_view what, const Fields& fields) {
  auto members = json::objectMembers(raw, what);
  if (!members) return std::unexpected(members.error());
  json::Value map = json::Value::object();
  for (const auto& [key, text] : *members) {
    auto field = fields.find(key);
    Result<json::Value> value =
        field == fields.end() ? json::parse(text) : field->second(text, key);
    if (!value) return std::unexpected(value.error());
    map[key] = std::move(*value);
  }
  return map;
}

template <typename Record>
Result<WithMembers<Record>> readRecord(std::string_view raw, std::string_view what,
                                       Fields (*fieldsOf)(Record&)) {
  WithMembers<Record> read;
  Result<json::Value> members = readMembers(raw, what, fieldsOf(read.record));
  if (!members) return std::unexpected(members.error());
  read.members = std::move(*members);
  return read;
}

Fields adminFields(AdminCommandResponse& record) {
  return {{"success", boolField(record.success)},
          {"command", textField(record.command)},
          {"error_code", textField(record.errorCode)},
          {"validation", rawField(record.validation)},
          {"execution_result", rawField(record.executionResult)}};
}

Fields executionFields(ExecutionResult& record) {
  return {{"workflow_name", textField(record.workflowName)},
          {"success", boolField(record.success)},
          {"error", textField(record.error)},
          {"variables", rawField(record.variables)}};
}

Fields schemaFields(ValidationSchema& record) {
  return {
      {"is_valid", boolField(record.isValid)},  {"author", textField(record.author)},
      {"type", textField(record.type)},         {"trigger", textField(record.trigger)},
      {"steps", textListField(record.steps)},   {"actions", textListField(record.actions)},
      {"inputs", textListField(record.inputs)}, {"tokens", textListField(record.tokens)},
      {"reason", textField(record.reason)},     {"conditions", textListField(record.conditions)}};
}

bool debugDumps() {
  const char* value = std::getenv("TAVORI_DEBUG");
  return value != nullptr && *value != '\0';
}

void printMembers(std::FILE* out, const json::Value& members) {
  std::string line = memberMapText(members) + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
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

Result<SchemaReply> readSchemaReply(const channel::CliResponse& resp, std::FILE* out) {
  Result<WithMembers<AdminCommandResponse>> admin = readAdminCommandResponse(resp.response);
  if (!admin) return std::unexpected(admin.error());
  if (debugDumps()) {
    json::Value shown = admin->members;
    shown["validation"] = nullptr;  // the schema is shown by the second map
    printMembers(out, shown);
  }
  SchemaReply reply{.success = admin->record.success, .errorCode = admin->record.errorCode};
  if (!reply.success) return reply;

  Result<WithMembers<ValidationSchema>> schema = readValidationSchema(admin->record.validation);
  if (!schema) return std::unexpected(schema.error());
  if (debugDumps()) printMembers(out, schema->members);
  reply.schema = std::move(schema->record);
  return reply;
}

}  // namespace tavori::commands
