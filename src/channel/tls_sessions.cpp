#include "channel/tls_sessions.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace tavori::channel {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> handshakeLimitMs{35'000};

// The handshake under way on this thread, if any, and how it ended.
thread_local std::optional<Clock::time_point> connectDeadline;
thread_local Clock::time_point handshakeEnds;
thread_local bool handshakeTimedOut = false;

void setSocketLimits(int socket, std::chrono::microseconds limit) {
  timeval value{.tv_sec = static_cast<time_t>(limit.count() / 1'000'000),
                .tv_usec = static_cast<suseconds_t>(limit.count() % 1'000'000)};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// Before each read or write of the handshake, the socket is given the time left, so that the
// whole handshake ends by its deadline however the peer dribbles its bytes; with none left, the
// read or write fails at once.
long boundHandshakeIo(BIO* bio, int operation, const char* /*data*/, size_t /*length*/,
                      int /*argi*/, long /*argl*/, int result, size_t* /*processed*/) {
  int kind = operation & ~BIO_CB_RETURN;
  if (kind != BIO_CB_READ && kind != BIO_CB_WRITE) return result;
  auto left = std::chrono::ceil<std::chrono::microseconds>(handshakeEnds - Clock::now());
  if ((operation & BIO_CB_RETURN) != 0) {
    // The socket blocks during the handshake: only its time limit makes it say "try again".
    bool limitReached = left.count() <= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    if (result <= 0 && limitReached) handshakeTimedOut = true;
    return result;
  }
  if (left.count() <= 0) {
    handshakeTimedOut = true;
    return -1;
  }
  setSocketLimits(static_cast<int>(BIO_get_fd(bio, nullptr)), left);
  return result;
}

void onHandshakeState(const SSL* session, int where, int /*value*/) {
  BIO* bio = SSL_get_rbio(session);
  if (bio == nullptr) return;
  if ((where & SSL_CB_HANDSHAKE_START) != 0) {
    handshakeEnds = Clock::now() + std::chrono::milliseconds(handshakeLimitMs.load());
    if (connectDeadline) handshakeEnds = std::min(handshakeEnds, *connectDeadline);
    BIO_set_callback_ex(bio, boundHandshakeIo);
  } else if ((where & SSL_CB_HANDSHAKE_DONE) != 0) {
    BIO_set_callback_ex(bio, nullptr);
    setSocketLimits(static_cast<int>(BIO_get_fd(bio, nullptr)), {});  // no limit again
  }
}

// Every TLS session the library has made and not yet freed.
class Sessions {
 public:
  static Sessions& instance() {
    static Sessions* sessions = new Sessions;  // OpenSSL may call it until the exit
    return *sessions;
  }

  bool onSocket(int socket) {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(live_, [&](SSL* session) { return SSL_get_fd(session) == socket; });
  }

 private:
  Sessions() { CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL, 0, nullptr, made, nullptr, freed); }

  static void made(void* session, void*, CRYPTO_EX_DATA*, int, long, void*) {
    SSL_set_info_callback(static_cast<SSL*>(session), onHandshakeState);
    std::lock_guard lock(instance().mutex_);
    instance().live_.push_back(static_cast<SSL*>(session));
  }
  static void freed(void* session, void*, CRYPTO_EX_DATA*, int, long, void*) {
    std::lock_guard lock(instance().mutex_);
    std::erase(instance().live_, static_cast<SSL*>(session));
  }

  std::mutex mutex_;
  std::vector<SSL*> live_;
};

std::atomic<Sessions*> watching{nullptr};

}  // namespace

void limitTlsHandshakes(int64_t limitMs) { handshakeLimitMs = limitMs; }

void watchTlsSessions() { watching = &Sessions::instance(); }

bool speaksTls(int socket) {
  Sessions* sessions = watching;
  return sessions != nullptr && sessions->onSocket(socket);
}

ConnectDeadline::ConnectDeadline(Clock::time_point deadline) {
  connectDeadline = deadline;
  handshakeTimedOut = false;
}

ConnectDeadline::~ConnectDeadline() { connectDeadline.reset(); }

bool ConnectDeadline::timedOut() const { return handshakeTimedOut; }

}  // namespace tavori::channel
