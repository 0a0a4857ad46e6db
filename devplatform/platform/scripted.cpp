/*
 * Plays a Script against live requests: each one that serveRequests hands over is recorded if a
 * path was given, then answered with the script's next entry. The default Listening means one
 * worker and no dropped requests, so the script and the record file need no lock, and a delay in
 * one entry holds back the requests behind it.
 */
#include "scripted.h"

#include <nats/nats.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "channel/nats_errors.h"
#include "encoding/base64.h"
#include "fs/files.h"
#include "publish.h"
#include "serve.h"
#include "stop_signal.h"

namespace tavori::devplatform::platform {

namespace {

std::string_view payloadOf(natsMsg* message) {
  return {natsMsg_GetData(message), static_cast<size_t>(natsMsg_GetDataLength(message))};
}

Result<void> record(const std::string& recordPath, natsMsg* message) {
  std::string_view payload = payloadOf(message);
  nlohmann::ordered_json line = {{"subject", natsMsg_GetSubject(message)},
                                 {"payload", std::string(payload)},
                                 {"payload_base64", encoding::encodeBase64(payload)}};
  // Bytes that are not valid UTF-8 become replacement characters in "payload", where the default
  // handler would throw; "payload_base64" keeps them exactly.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  fs::FileResult<void> written = fs::appendToFile(recordPath, text);
  if (!written) return fail("cannot write the record file: " + written.error().message());
  return {};
}

void answer(natsConnection* connection, natsMsg* request, const ScriptEntry& entry) {
  // A stop during the delay skips both the reply and the publication.
  if (entry.delayMs > 0 && !sleepUnlessStopped(std::chrono::milliseconds(entry.delayMs))) return;
  const char* replySubject = natsMsg_GetReply(request);
  if (entry.reply && replySubject != nullptr) {
    natsStatus status = natsConnection_Publish(connection, replySubject, entry.reply->data(),
                                               static_cast<int>(entry.reply->size()));
    // A failed reply is only logged, so the publication is still tried and the loop goes on.
    if (status != NATS_OK) {
      std::fprintf(stderr, "tavori-devplatform: replying: %s\n",
                   channel::natsErrorText(status).c_str());
    }
  }
  if (entry.publish) deliver(connection, *entry.publish);
}

}  // namespace

Result<void> runScripted(natsConnection* connection, Script script,
                         const std::optional<std::string>& recordPath) {
  if (recordPath) {
    fs::FileResult<void> opened = fs::appendToFile(*recordPath, "");  // there from the start
    if (!opened) {
      return fail("cannot open the record file " + *recordPath + ": " + opened.error().message());
    }
  }

  return serveRequests(connection, [&](natsMsg* message) -> Result<void> {
    // A request that cannot be recorded ends the loop unanswered and uses up no entry.
    if (recordPath) TRY(record(*recordPath, message));
    answer(connection, message, script.next());
    return {};
  });
}

}  // namespace tavori::devplatform::platform
