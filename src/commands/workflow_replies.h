#pragma once

// The replies of the administrative workflow commands (execute, validate, describe): the
// records inside the reply's payload, read with the map of every member present, which the
// debug dumps show.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json/json.h"
#include "wire/records.h"

namespace tavori::commands {

// Raw members keep their exact JSON text: empty when absent, "null" when null.
struct AdminCommandResponse {
  bool success = false;
  std::string command;
  std::string errorCode;
  std::string validation;       // raw ValidationSchema
  std::string executionResult;  // raw ExecutionResult
};

struct ExecutionResult {
  std::string workflowName;
  bool success = false;
  std::string error;
  std::string variables;  // raw, any JSON value
};

struct ValidationSchema {
  bool isValid = false;
  std::string author;
  std::string type;
  std::string trigger;
  std::vector<std::string> steps;
  std::vector<std::string> actions;
  std::vector<std::string> inputs;
  std::vector<std::string> tokens;
  std::string reason;
  std::vector<std::string> conditions;
};

// A record and the map of the members present in its JSON object: the record's own members as
// decoded into it, the others as they came. null reads as an untouched record and an empty map.
template <typename Record>
struct WithMembers {
  Record record;
  json::Value members = json::Value::object();
};

Result<WithMembers<AdminCommandResponse>> readAdminCommandResponse(std::string_view raw);
Result<WithMembers<ExecutionResult>> readExecutionResult(std::string_view raw);
Result<WithMembers<ValidationSchema>> readValidationSchema(std::string_view raw);

// A member map on one line: map[key:value ...], keys in byte order, values in their text form.
std::string memberMapText(const json::Value& members);

// What validate and describe make of their reply: whether the platform carried the command out,
// its error text if not, and the workflow's schema if so.
struct SchemaReply {
  bool success = false;
  std::string errorCode;
  ValidationSchema schema;
};

// Reads the reply's payload, then its "validation" member. With `showMembers` (TAVORI_DEBUG set
// to anything), the first member map (its "validation" shown as null) and, when the command was
// carried out, the second one are printed on `out` as they are read.
Result<SchemaReply> readSchemaReply(const wire::CliResponse& resp, bool showMembers,
                                    std::FILE* out);

}  // namespace tavori::commands
