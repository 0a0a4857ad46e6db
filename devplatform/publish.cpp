#include "publish.h"

#include <chrono>
#include <cstdio>

#include "channel/nats_errors.h"
#include "stop_signal.h"

namespace tavori::devplatform {

bool deliver(natsConnection* connection, const Publication& publication) {
  constexpr int64_t kAttemptMs = 50;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(publication.timeoutMs);
  while (true) {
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
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "tavori-devplatform: nobody subscribed to %s within %lld ms\n",
                   publication.subject.c_str(), static_cast<long long>(publication.timeoutMs));
      return false;
    }
    if (!sleepUnlessStopped(std::chrono::milliseconds(10))) return false;
  }
}

}  // namespace tavori::devplatform
