/*
 * Repeats a NATS request until somebody is subscribed, and runs such waits on background threads.
 * Each thread shares a done flag with its list entry; starting another delivery drops the entries
 * whose flag is set. Destruction cancels and joins the rest. The threads use the connection
 * through a plain pointer, so it has to outlive them.
 */
#include "publish.h"

#include <nats/nats.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "channel/nats_errors.h"
#include "stop_signal.h"

namespace tavori::devplatform {

bool deliver(natsConnection* connection, const Publication& publication, std::stop_token cancel) {
  constexpr int64_t kAttemptMs = 50;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(publication.timeoutMs);
  while (!cancel.stop_requested()) {
    natsMsg* answer = nullptr;
    natsStatus status = natsConnection_Request(
        &answer, connection, publication.subject.c_str(), publication.payload.data(),
        static_cast<int>(publication.payload.size()), kAttemptMs);
    natsMsg_Destroy(answer);
    if (status == NATS_OK || status == NATS_TIMEOUT) return true;
    if (status != NATS_NO_RESPONDERS) {
      std::fprintf(stderr, "tavori-devplatform: publishing on %s: %s\n",
                   publication.subject.c_str(), channel::natsErrorText(status).c_str());
      return false;
    }
    // Checked only after an attempt, so even a timeout of 0 sends once unless cancelled
    // beforehand.
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "tavori-devplatform: nobody subscribed to %s within %lld ms\n",
                   publication.subject.c_str(), static_cast<long long>(publication.timeoutMs));
      return false;
    }
    // The server reports missing responders without waiting, so this pause keeps the loop from
    // spinning.
    if (!sleepUnlessStopped(std::chrono::milliseconds(10))) return false;
  }
  return false;
}

// Takes no lock, so start() must not run any more.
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
      // Set as the thread's last step, so that joining it from start() hardly waits.
      done->store(true);
    });
    workers_.push_back({std::move(done), std::move(thread)});
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "tavori-devplatform: cannot deliver on %s: %s\n", subject.c_str(),
                 error.what());
  }
}

}  // namespace tavori::devplatform
