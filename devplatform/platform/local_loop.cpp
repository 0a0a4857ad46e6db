#include "local_loop.h"

#include <nats/nats.h>

#include <cstdio>

#include "channel/nats_errors.h"
#include "publish.h"
#include "serve.h"

namespace tavori::devplatform::platform {

Result<void> runLocal(natsConnection* connection, LocalPlatform& platform, Listening listening) {
  // Tokens wait for their client beside the loop, which goes on answering; leaving this
  // function stops and joins them, before the caller closes the connection.
  Deliveries deliveries(connection);
  return serveRequests(
      connection,
      [&](natsMsg* message) -> Result<void> {
        const char* replySubject = natsMsg_GetReply(message);
        if (replySubject == nullptr) return {};  // a publication, not a request: nobody to answer
        LocalPlatform::Answer answer = platform.handle(
            natsMsg_GetSubject(message),
            {natsMsg_GetData(message), static_cast<size_t>(natsMsg_GetDataLength(message))});
        natsStatus status = natsConnection_Publish(connection, replySubject, answer.reply.data(),
                                                   static_cast<int>(answer.reply.size()));
        if (status != NATS_OK) {
          std::fprintf(stderr, "tavori-devplatform: replying: %s\n",
                       channel::natsErrorText(status).c_str());
        }
        if (answer.publish) deliveries.start(std::move(*answer.publish));
        return {};
      },
      listening);
}

}  // namespace tavori::devplatform::platform
