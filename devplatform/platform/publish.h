#pragma once

// Delivering one message to a subscriber that has not subscribed yet (the sign-in token).

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "channel/connect.h"
#include "script.h"

namespace tavori::devplatform::platform {

// Sends the message, after the publication's delay, until a subscriber gets it: "no responders"
// from the server means nobody listens yet, none by the time the server has answered a flush means
// a subscriber got it. Gives up after the publication's timeout, on a stop request or when `cancel`
// is asked to stop; problems are reported on standard error. Returns whether a subscriber got it.
bool deliver(natsConnection* connection, const Publication& publication,
             std::stop_token cancel = {});

// Deliveries that run beside the caller, each on a thread of its own, so that waiting for one
// subscriber never holds up anything else. `connection` must outlive this object.
class Deliveries {
 public:
  explicit Deliveries(natsConnection* connection) : connection_(connection) {}
  // Asks every delivery still waiting to give up, and waits until each has (a few tens of ms).
  ~Deliveries();
  Deliveries(const Deliveries&) = delete;
  Deliveries& operator=(const Deliveries&) = delete;

  void start(Publication publication);

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  natsConnection* connection_;
  std::mutex mutex_;  // start may be called from several threads
  std::list<Worker> workers_;
};

}  // namespace tavori::devplatform::platform
