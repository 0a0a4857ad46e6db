// Reply bytes as they arrive from the platform: the reply and its typed response decoded, then
// printed by PrintFormatted and by every printer, and read as the workflow commands read them.

#include "commands/workflow_replies.h"
#include "fuzz_support.h"
#include "render/print.h"
#include "wire/records.h"

using namespace tavori;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<wire::CliResponseMessage> message = wire::decodeResponseMessage(fuzz::text(data, size));
  if (!message) return 0;
  // A member's raw text is a piece of JSON that was found well-formed as a whole.
  fuzz::check(message->response.empty() || json::validate(message->response).has_value(),
              "the reply's raw response is well-formed JSON");

  Result<wire::CliResponse> response = wire::decodeResponse(message->response);
  if (!response) return 0;
  fuzz::check(response->response.empty() || json::validate(response->response).has_value(),
              "the typed response's raw payload is well-formed JSON");

  Streams output{.out = fuzz::sink(), .err = fuzz::sink()};
  (void)render::PrintFormatted(*response, output);
  // Whatever the type says, each printer meets every payload.
  (void)render::PrintString(*response, output);
  (void)render::PrintColumns(*response, output);
  (void)render::PrintList(*response, output);
  (void)render::PrintDict(*response, output);
  (void)render::PrintActionstore(*response, output);

  // The debug dumps of validate and describe are read and printed too.
  (void)commands::readSchemaReply(*response, true, fuzz::sink());
  auto admin = commands::readAdminCommandResponse(response->response);
  if (admin) {
    (void)commands::memberMapText(admin->members);
    auto run = commands::readExecutionResult(admin->record.executionResult);
    if (run) (void)commands::memberMapText(run->members);
  }
  return 0;
}
