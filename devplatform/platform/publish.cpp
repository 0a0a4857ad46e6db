#include "publish.h"

#include <nats/nats.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "channel/nats_errors.h"
#include "common/retired_subscriptions.h"
#include "stop_signal.h"

namespace tavori::devplatform::platform {

using common::retireSubscription;

namespace {

// Sends the message once; NATS_NO_RESPONDERS when nobody listens. The server answers a message
// that nobody listens to with "no responders" at once, ahead of its answer to a flush sent
// after the message, so no such answer once the flush is answered means a listener took it.
// Waiting a while for that answer would prove nothing: on a busy machine it can come later
// than any short wait, and a message taken for delivered would be lost.
natsStatus sendOnce(natsConnection* connection, const Publication& publication,
                    natsSubscription* answers, const char* inbox) {
  constexpr int64_t kFlushMs = 10'000;
  natsStatus status = natsConnection_PublishRequest(connection, publication.subject.c_str(), inbox,
                                                    publication.payload.data(),
                                                    static_cast<int>(publication.payload.size()));
  if (status == NATS_OK) status = natsConnection_FlushTimeout(connection, kFlushMs);
  if (status != NATS_OK) return status;
  natsMsg* answer = nullptr;
  status = natsSubscription_NextMsg(&answer, answers, 0);  // already here, if it came
  natsMsg_Destroy(answer);
  return status == NATS_TIMEOUT ? NATS_OK : status;  // an answer from a listener is fine too
}

}  // namespace

bool deliver(natsConnection* connection, const Publication& publication, std::stop_token cancel) {
  if (publication.delayMs > 0 &&
      !sleepUnlessStopped(std::chrono::milliseconds(publication.delayMs))) {
    return false;
  }
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(publication.timeoutMs);
  natsInbox* inbox = nullptr;
  natsSubscription* answers = nullptr;
  natsStatus status = natsInbox_Create(&inbox);
  if (status == NATS_OK) status = natsConnection_SubscribeSync(&answers, connection, inbox);
  bool delivered = false;
  while (status == NATS_OK && !cancel.stop_requested()) {
    status = sendOnce(connection, publication, answers, inbox);
    if (status == NATS_OK) {
      delivered = true;
      break;
    }
    if (status != NATS_NO_RESPONDERS) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "tavori-devplatform: nobody subscribed to %s within %lld ms\n",
                   publication.subject.c_str(), static_cast<long long>(publication.timeoutMs));
      status = NATS_OK;
      break;
    }
    if (!sleepUnlessStopped(std::chrono::milliseconds(10))) break;
    status = NATS_OK;
  }
  if (status != NATS_OK && status != NATS_NO_RESPONDERS) {
    std::fprintf(stderr, "tavori-devplatform: publishing on %s: %s\n", publication.subject.c_str(),
                 channel::natsErrorText(status).c_str());
  }
  // A listener's answer may still be arriving.
  retireSubscription(connection, answers);
  natsInbox_Destroy(inbox);
  return delivered;
}

Deliveries::~Deliveries() {
  // All are told first, so that they give up together rather than one after the other.
  for (Worker& worker : workers_) worker.thread.request_stop();
  for (Worker& worker : workers_) worker.thread.join();
}

void Deliveries::start(Publication publication) {
  std::lock_guard lock(mutex_);
  // Those that have finished are joined at once; only waiting ones stay.
  workers_.remove_if([](const Worker& worker) { return worker.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::string subject = publication.subject;  // the publication moves into the thread
  try {
    std::jthread thread([connection = connection_, publication = std::move(publication),
                         done](std::stop_token cancel) {
      deliver(connection, publication, cancel);
      done->store(true);
    });
    workers_.push_back({std::move(done), std::move(thread)});
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "tavori-devplatform: cannot deliver on %s: %s\n", subject.c_str(),
                 error.what());
  }
}

}  // namespace tavori::devplatform::platform
