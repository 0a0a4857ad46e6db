#include "serve.h"

#include <nats/nats.h>

#include <cstdio>
#include <memory>
#include <string>

#include "channel/nats_errors.h"
#include "stop_signal.h"

namespace tavori::devplatform {

namespace {

constexpr const char* kRequestSubjects = "*.temporal/starter";
constexpr const char* kQueueGroup = "tavori-devplatform";
constexpr int64_t kPollMs = 100;  // how soon a stop request is noticed

using SubscriptionPtr = std::unique_ptr<natsSubscription, decltype(&natsSubscription_Destroy)>;
using MessagePtr = std::unique_ptr<natsMsg, decltype(&natsMsg_Destroy)>;

}  // namespace

Result<void> serveRequests(natsConnection* connection, const RequestHandler& handle,
                           Listening listening) {
  natsSubscription* rawSubscription = nullptr;
  natsStatus status =
      listening.shared
          ? natsConnection_QueueSubscribeSync(&rawSubscription, connection, kRequestSubjects,
                                              kQueueGroup)
          : natsConnection_SubscribeSync(&rawSubscription, connection, kRequestSubjects);
  SubscriptionPtr subscription(rawSubscription, &natsSubscription_Destroy);
  if (status == NATS_OK) status = natsConnection_FlushTimeout(connection, 10000);
  if (status != NATS_OK) {
    return fail(std::string("subscribing to ") + kRequestSubjects + ": " +
                channel::natsErrorText(status));
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);

  while (!stopRequested()) {
    natsMsg* rawMessage = nullptr;
    status = natsSubscription_NextMsg(&rawMessage, subscription.get(), kPollMs);
    MessagePtr message(rawMessage, &natsMsg_Destroy);
    if (status == NATS_TIMEOUT) continue;
    if (status != NATS_OK) return fail("receiving requests: " + channel::natsErrorText(status));
    if (Result<void> handled = handle(message.get()); !handled) return handled;
  }
  natsSubscription_Unsubscribe(subscription.get());
  return {};
}

}  // namespace tavori::devplatform
