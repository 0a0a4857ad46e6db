#include "serve.h"

#include <nats/nats.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channel/nats_errors.h"
#include "common/retired_subscriptions.h"
#include "common/subjects.h"
#include "json/json.h"
#include "stop_signal.h"

namespace tavori::devplatform::platform {

using common::retireSubscription;

namespace {

constexpr const char* kOrganizations = "*";
constexpr const char* kQueueGroup = "tavori-devplatform";
constexpr int64_t kPollMs = 100;  // how soon a stop request is noticed
constexpr int64_t kRoundTripMs = 5000;

// Requests may still be arriving for a subscription that ends.
struct Retirement {
  natsConnection* connection;
  void operator()(natsSubscription* subscription) const {
    retireSubscription(connection, subscription);
  }
};
using SubscriptionPtr = std::unique_ptr<natsSubscription, Retirement>;
using MessagePtr = std::unique_ptr<natsMsg, decltype(&natsMsg_Destroy)>;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: it runs on while the process stands

// How many requests are queued for `subscription`, those still on their way to this process
// included: the server sends a connection's messages in order, so after a round trip to it
// everything it sent before has arrived. Later ones may be counted too, never fewer.
int queuedRequests(natsConnection* connection, natsSubscription* subscription) {
  natsStatus status = natsConnection_FlushTimeout(connection, kRoundTripMs);
  if (status != NATS_OK) {
    std::fprintf(stderr,
                 "tavori-devplatform: after a stall, the server did not answer (%s): requests "
                 "it had yet to deliver may still be carried out\n",
                 channel::natsErrorText(status).c_str());
  }
  int messages = 0;
  int bytes = 0;
  natsSubscription_GetPending(subscription, &messages, &bytes);
  return messages;
}

// One line for a dropped request: its subject and what it asked for, none of its values.
void logDropped(natsMsg* request, Clock::duration stall, std::chrono::milliseconds clientWait) {
  std::string_view text(natsMsg_GetData(request),
                        static_cast<size_t>(natsMsg_GetDataLength(request)));
  // Walking a deeper value could exhaust the worker's stack.
  Result<nlohmann::json> payload =
      tavori::json::tooDeep(text) ? fail("nested too deeply") : tavori::json::parse(text);
  std::string asked;
  if (payload && payload->is_object() && payload->contains("input") &&
      (*payload)["input"].is_object()) {
    const nlohmann::json& input = (*payload)["input"];
    for (const char* member : {"command", "subcommand"}) {
      auto found = input.find(member);
      // A name as commands have, or nothing: the line stays one line of plain text.
      bool plain = found != input.end() && found->is_string() &&
                   std::all_of(found->get_ref<const std::string&>().begin(),
                               found->get_ref<const std::string&>().end(), [](unsigned char c) {
                                 return std::isalnum(c) != 0 || c == '-' || c == '_';
                               });
      asked += std::string(" ") + (plain ? found->get<std::string>() : "?");
    }
  }
  auto seconds = [](auto duration) {
    return std::chrono::duration_cast<std::chrono::duration<double>>(duration).count();
  };
  std::fprintf(stderr,
               "tavori-devplatform: dropped a request on %s (%s): it was queued during a stall "
               "of %.1f s, longer than a client waits (%.1f s)\n",
               natsMsg_GetSubject(request), asked.empty() ? "unreadable" : asked.c_str() + 1,
               seconds(stall), seconds(clientWait));
}

}  // namespace

Result<void> serveRequests(natsConnection* connection, const RequestHandler& handle,
                           Listening listening) {
  // One subscription per worker: in one queue group, the server hands each request to one.
  std::vector<SubscriptionPtr> subscriptions;
  std::string requestSubjects = common::requestSubject(kOrganizations);
  natsStatus status = NATS_OK;
  for (int worker = 0; status == NATS_OK && worker < listening.workers; ++worker) {
    natsSubscription* rawSubscription = nullptr;
    status =
        listening.shared
            ? natsConnection_QueueSubscribeSync(&rawSubscription, connection,
                                                requestSubjects.c_str(), kQueueGroup)
            : natsConnection_SubscribeSync(&rawSubscription, connection, requestSubjects.c_str());
    subscriptions.emplace_back(rawSubscription, Retirement{connection});
  }
  // A replica's own subjects, served like one more worker: the handler is safe for it.
  std::string ownSubjects = common::replicaSubject(kOrganizations, ::getpid());
  if (status == NATS_OK && listening.shared) {
    natsSubscription* rawSubscription = nullptr;
    status = natsConnection_SubscribeSync(&rawSubscription, connection, ownSubjects.c_str());
    subscriptions.emplace_back(rawSubscription, Retirement{connection});
  }
  if (status == NATS_OK) status = natsConnection_FlushTimeout(connection, 10000);
  if (status != NATS_OK) {
    return fail("subscribing to " + requestSubjects +
                (listening.shared ? " and " + ownSubjects : "") + ": " +
                channel::natsErrorText(status));
  }
  // A stall that begins before a worker's first look at its queue counts from here.
  const auto listeningSince = Clock::now();
  std::fputs("ready\n", stdout);
  std::fflush(stdout);

  // The first worker's error ends them all, and is returned.
  std::mutex failureMutex;
  std::optional<Error> failure;
  std::atomic<bool> failed{false};
  auto serve = [&](natsSubscription* subscription) {
    auto lastTaken = listeningSince;  // when this worker last took a request, or found none
    Clock::duration stall{};
    int stale = 0;  // requests still to drop, queued before the end of the last long stall
    while (!stopRequested() && !failed) {
      natsMsg* rawMessage = nullptr;
      natsStatus received = natsSubscription_NextMsg(&rawMessage, subscription, kPollMs);
      MessagePtr message(rawMessage, &natsMsg_Destroy);
      auto now = Clock::now();
      if (listening.clientWait.count() > 0 && now - lastTaken > listening.clientWait) {
        stall = now - lastTaken;
        stale = (received == NATS_OK ? 1 : 0) + queuedRequests(connection, subscription);
      }
      lastTaken = now;
      if (received == NATS_TIMEOUT) continue;
      if (received == NATS_OK && stale > 0) {
        --stale;
        logDropped(message.get(), stall, listening.clientWait);
        continue;
      }
      Result<void> handled = received == NATS_OK
                                 ? handle(message.get())
                                 : fail("receiving requests: " + channel::natsErrorText(received));
      if (!handled) {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = handled.error();
        failed = true;
      }
    }
    natsSubscription_Unsubscribe(subscription);
  };
  {
    std::vector<std::jthread> others;
    for (size_t worker = 1; worker < subscriptions.size(); ++worker) {
      others.emplace_back(serve, subscriptions[worker].get());
    }
    serve(subscriptions[0].get());
  }
  if (failure) return std::unexpected(*failure);
  return {};
}

}  // namespace tavori::devplatform::platform
