/*
 * Subscribes to the request subjects, announces "ready" and passes messages to a handler until a
 * stop request or the first failure. Each subscription is served by one thread, the first by the
 * caller's own. The threads share a failure flag, which ends the other loops, and the first error,
 * which a mutex guards.
 */
#include "serve.h"

#include <nats/nats.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channel/nats_errors.h"
#include "retired_subscriptions.h"
#include "stop_signal.h"

namespace tavori::devplatform {

namespace {

constexpr const char* kOrganizations = "*";
// The wildcard matches exactly one part: "acme.temporal/starter" arrives here, but
// "acme.temporal/starter.42" does not and needs a subscription of its own.
constexpr const char* kRequestSubjects = "*.temporal/starter";
constexpr const char* kQueueGroup = "tavori-devplatform";
constexpr int64_t kPollMs = 100;  // how soon a stop request is noticed

// Requests may still be arriving for a subscription that ends.
struct Retirement {
  natsConnection* connection;
  void operator()(natsSubscription* subscription) const {
    retireSubscription(connection, subscription);
  }
};
using SubscriptionPtr = std::unique_ptr<natsSubscription, Retirement>;
using MessagePtr = std::unique_ptr<natsMsg, decltype(&natsMsg_Destroy)>;

}  // namespace

std::string replicaSubject(std::string_view organization, long pid) {
  // "acme" and 42 give "acme.temporal/starter.42".
  return std::string(organization) + ".temporal/starter." + std::to_string(pid);
}

Result<void> serveRequests(natsConnection* connection, const RequestHandler& handle,
                           Listening listening) {
  // One subscription per worker: in one queue group, the server hands each request to one.
  std::vector<SubscriptionPtr> subscriptions;
  natsStatus status = NATS_OK;
  for (int worker = 0; status == NATS_OK && worker < listening.workers; ++worker) {
    natsSubscription* rawSubscription = nullptr;
    // Outside a queue group each subscription gets its own copy, so two unshared workers would
    // both handle the same request.
    status = listening.shared
                 ? natsConnection_QueueSubscribeSync(&rawSubscription, connection, kRequestSubjects,
                                                     kQueueGroup)
                 : natsConnection_SubscribeSync(&rawSubscription, connection, kRequestSubjects);
    subscriptions.emplace_back(rawSubscription, Retirement{connection});
  }
  // A replica's own subjects, served like one more worker: the handler is safe for it.
  std::string ownSubjects = replicaSubject(kOrganizations, ::getpid());
  if (status == NATS_OK && listening.shared) {
    natsSubscription* rawSubscription = nullptr;
    status = natsConnection_SubscribeSync(&rawSubscription, connection, ownSubjects.c_str());
    subscriptions.emplace_back(rawSubscription, &natsSubscription_Destroy);
  }
  // Waits up to 10 seconds for the server to confirm that it has processed the subscriptions.
  // Without this, a request sent right after "ready" could find no subscriber.
  if (status == NATS_OK) status = natsConnection_FlushTimeout(connection, 10000);
  if (status != NATS_OK) {
    return fail(std::string("subscribing to ") + kRequestSubjects +
                (listening.shared ? " and " + ownSubjects : "") + ": " +
                channel::natsErrorText(status));
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);

  // The first worker's error ends them all, and is returned.
  std::mutex failureMutex;
  std::optional<Error> failure;
  std::atomic<bool> failed{false};
  auto serve = [&](natsSubscription* subscription) {
    while (!stopRequested() && !failed) {
      natsMsg* rawMessage = nullptr;
      natsStatus received = natsSubscription_NextMsg(&rawMessage, subscription, kPollMs);
      MessagePtr message(rawMessage, &natsMsg_Destroy);
      // No message within the poll time is normal; going round again rechecks the stop and failure
      // flags.
      if (received == NATS_TIMEOUT) continue;
      Result<void> handled = received == NATS_OK
                                 ? handle(message.get())
                                 : fail("receiving requests: " + channel::natsErrorText(received));
      if (!handled) {
        std::lock_guard lock(failureMutex);
        // Errors from workers that fail later are dropped.
        if (!failure) failure = handled.error();
        failed = true;
      }
    }
    natsSubscription_Unsubscribe(subscription);
  };
  {
    // The inner block joins these threads before the failure is read without the lock and before
    // the subscriptions they use are released.
    std::vector<std::jthread> others;
    for (size_t worker = 1; worker < subscriptions.size(); ++worker) {
      others.emplace_back(serve, subscriptions[worker].get());
    }
    // Needs at least one subscription, so unshared listening has to ask for at least one worker.
    serve(subscriptions[0].get());
  }
  if (failure) return std::unexpected(*failure);
  return {};
}

}  // namespace tavori::devplatform
