#include "retired_subscriptions.h"

#include <nats/nats.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tavori::devplatform::common {

namespace {

constexpr int64_t kRoundTripMs = 2000;

struct Retired {
  natsConnection* connection;
  natsSubscription* subscription;
};

std::mutex retiredMutex;
std::vector<Retired> retired;  // unsubscribed, waiting for a round trip

}  // namespace

void retireSubscription(natsConnection* connection, natsSubscription* subscription) {
  if (subscription == nullptr) return;
  natsSubscription_Unsubscribe(subscription);
  std::vector<Retired> ending;  // all unsubscribed before the round trip below begins
  {
    std::lock_guard lock(retiredMutex);
    retired.push_back({connection, subscription});
    auto others = std::stable_partition(retired.begin(), retired.end(), [&](const Retired& each) {
      return each.connection != connection;
    });
    ending.assign(others, retired.end());
    retired.erase(others, retired.end());
  }
  // A connection that is reconnecting would hold the round trip until it is back, or time out.
  bool quiet = natsConnection_Status(connection) == NATS_CONN_STATUS_CONNECTED &&
               natsConnection_FlushTimeout(connection, kRoundTripMs) == NATS_OK;
  if (quiet) {
    for (const Retired& each : ending) natsSubscription_Destroy(each.subscription);
    return;
  }
  std::lock_guard lock(retiredMutex);
  retired.insert(retired.end(), ending.begin(), ending.end());
}

}  // namespace tavori::devplatform::common
