#include "channel/socket_reader.h"

#include <nats/nats.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "channel/tls_sessions.h"

namespace tavori::channel {

struct SocketReader {
  std::mutex mutex;  // guards what follows
  natsConnection* connection = nullptr;
  int socket = -1;  // none between a lost connection and the next one
  bool wantRead = false;
  bool wantWrite = false;
  bool polling = false;                  // the waiting thread sleeps in poll
  std::atomic<bool> refusedTls = false;  // set by a thread that attaches a socket
  // Another thread that changes what to watch wakes the waiting thread through it.
  int wakeFd = -1;

  ~SocketReader() {
    if (wakeFd >= 0) close(wakeFd);
  }
};

namespace {

// Called with the reader's mutex held, after a change of what to watch. The waiting thread
// makes its own changes while not polling, so it never wakes itself.
void wakeWaiter(SocketReader& reader) {
  if (!reader.polling) return;
  uint64_t one = 1;
  while (write(reader.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

natsStatus attach(void** userData, void* loop, natsConnection* connection, natsSock socket) {
  auto* reader = static_cast<SocketReader*>(loop);
  // Attached after the handshake, on the thread that made it.
  if (speaksTls(socket)) {
    reader->refusedTls = true;
    return NATS_ILLEGAL_STATE;
  }
  std::lock_guard lock(reader->mutex);
  reader->connection = connection;
  reader->socket = socket;
  reader->wantRead = true;
  *userData = reader;
  wakeWaiter(*reader);
  return NATS_OK;
}

natsStatus watchRead(void* userData, bool add) {
  auto* reader = static_cast<SocketReader*>(userData);
  std::lock_guard lock(reader->mutex);
  reader->wantRead = add;
  wakeWaiter(*reader);
  return NATS_OK;
}

natsStatus watchWrite(void* userData, bool add) {
  auto* reader = static_cast<SocketReader*>(userData);
  std::lock_guard lock(reader->mutex);
  reader->wantWrite = add;
  wakeWaiter(*reader);
  return NATS_OK;
}

natsStatus detach(void* userData) {
  auto* reader = static_cast<SocketReader*>(userData);
  std::lock_guard lock(reader->mutex);
  reader->socket = -1;
  reader->wantRead = reader->wantWrite = false;
  wakeWaiter(*reader);
  return NATS_OK;
}

// Serves the socket once: waits until it is ready for what the library asked, another thread
// changes that, or `waitMs` passes; then lets the library read or write.
void serveOnce(SocketReader& reader, int waitMs) {
  pollfd watched[2] = {{.fd = -1, .events = 0, .revents = 0},
                       {.fd = reader.wakeFd, .events = POLLIN, .revents = 0}};
  natsConnection* connection = nullptr;
  {
    std::lock_guard lock(reader.mutex);
    connection = reader.connection;
    if (reader.socket >= 0 && (reader.wantRead || reader.wantWrite)) {
      watched[0].fd = reader.socket;
      watched[0].events =
          static_cast<short>((reader.wantRead ? POLLIN : 0) | (reader.wantWrite ? POLLOUT : 0));
    }
    reader.polling = true;
  }
  int ready = poll(watched, 2, waitMs);  // a signal's handler ends it early: served again
  {
    std::lock_guard lock(reader.mutex);
    reader.polling = false;
  }
  if (ready <= 0) return;
  if (watched[1].revents != 0) {
    uint64_t count = 0;
    while (read(reader.wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
  short events = watched[0].revents;
  // An error or a hang-up is read as well, for the library to see the connection's end.
  if ((events & (POLLIN | POLLERR | POLLHUP)) != 0) natsConnection_ProcessReadEvent(connection);
  if ((events & POLLOUT) != 0) natsConnection_ProcessWriteEvent(connection);
}

}  // namespace

void SocketReaderDeleter::operator()(SocketReader* reader) const { delete reader; }

OwnedSocketReader makeSocketReader() {
  OwnedSocketReader reader(new SocketReader);
  reader->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (reader->wakeFd < 0) return nullptr;
  return reader;
}

natsStatus installSocketReader(natsOptions* options, SocketReader& reader) {
  return natsOptions_SetEventLoop(options, &reader, attach, watchRead, watchWrite, detach);
}

bool refusedTls(const SocketReader* reader) { return reader != nullptr && reader->refusedTls; }

natsStatus nextMessage(SocketReader* reader, natsSubscription* subscription, int64_t timeoutMs,
                       natsMsg** message) {
  if (reader == nullptr) return natsSubscription_NextMsg(message, subscription, timeoutMs);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Without waiting: a message already delivered, or the subscription's end.
    natsStatus status = natsSubscription_NextMsg(message, subscription, 0);
    if (status != NATS_TIMEOUT) return status;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return NATS_TIMEOUT;
    serveOnce(*reader, static_cast<int>(std::min<int64_t>(left, 60'000)));
  }
}

}  // namespace tavori::channel
