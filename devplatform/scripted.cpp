/*
 * Answers each request with the next entry of a script, after recording the request when a record
 * file is given. An entry is played in a fixed order: its delay, its reply, then its publication.
 * A request that cannot be recorded ends the serving, while a failed reply or delivery is only
 * reported.
 */
#include "scripted.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "channel/nats_errors.h"
#include "encoding/base64.h"
#include "publish.h"
#include "serve.h"
#include "stop_signal.h"

namespace tavori::devplatform {

namespace {

using FilePtr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The view borrows the message's memory, so it must not be used after the message is destroyed.
std::string_view payloadOf(natsMsg* message) {
  return {natsMsg_GetData(message), static_cast<size_t>(natsMsg_GetDataLength(message))};
}

Result<void> record(std::FILE* file, natsMsg* message) {
  std::string_view payload = payloadOf(message);
  nlohmann::ordered_json line = {{"subject", natsMsg_GetSubject(message)},
                                 {"payload", std::string(payload)},
                                 {"payload_base64", encoding::encodeBase64(payload)}};
  // A payload that is not UTF-8 would make dump() throw by default. Here its bad bytes are
  // replaced in "payload", while "payload_base64" keeps the exact bytes.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // Flushed line by line, so a request is handed to the file before its answer goes out.
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
    return fail(std::string("cannot write the record file: ") + std::strerror(errno));
  }
  return {};
}

void answer(natsConnection* connection, natsMsg* request, const ScriptEntry& entry) {
  // A stop during the delay drops both the reply and the publication.
  if (entry.delayMs > 0 && !sleepUnlessStopped(std::chrono::milliseconds(entry.delayMs))) return;
  const char* replySubject = natsMsg_GetReply(request);
  if (entry.reply && replySubject != nullptr) {
    natsStatus status = natsConnection_Publish(connection, replySubject, entry.reply->data(),
                                               static_cast<int>(entry.reply->size()));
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
  FilePtr recordFile(nullptr, &std::fclose);
  if (recordPath) {
    // Appending keeps the lines of earlier runs.
    recordFile.reset(std::fopen(recordPath->c_str(), "ab"));
    if (!recordFile) {
      return fail("cannot open the record file " + *recordPath + ": " + std::strerror(errno));
    }
  }

  return serveRequests(connection, [&](natsMsg* message) -> Result<void> {
    if (recordFile) {
      Result<void> recorded = record(recordFile.get(), message);
      if (!recorded) return recorded;
    }
    answer(connection, message, script.next());
    return {};
  });
}

}  // namespace tavori::devplatform
