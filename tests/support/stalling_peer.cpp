#include "stalling_peer.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>

namespace tavori::rig {

namespace {

using namespace std::chrono_literals;

constexpr auto kLongestHold = 120s;

struct SslContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
  void operator()(SSL* session) const { SSL_free(session); }
};

std::unique_ptr<SSL_CTX, SslContextFree> serverContext(const TlsFiles& files) {
  std::unique_ptr<SSL_CTX, SslContextFree> context(SSL_CTX_new(TLS_server_method()));
  if (!context || SSL_CTX_use_certificate_chain_file(context.get(), files.certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context.get(), files.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("the stalling peer cannot load its certificate");
  }
  SSL_CTX_set_num_tickets(context.get(), 0);  // nothing after the handshake but what is scripted
  return context;
}

void sendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// The conversation's bytes, in clear or through TLS. Reads are bounded by the socket's receive
// timeout, so that a client that went away never holds the peer.
class Line {
 public:
  Line(int connection, SSL* session) : connection_(connection), session_(session) {}

  // The next line, without its CRLF; empty when the client has gone.
  std::string next() {
    for (;;) {
      size_t end = pending_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return line;
      }
      char buffer[4096];
      int got = session_ != nullptr
                    ? SSL_read(session_, buffer, sizeof buffer)
                    : static_cast<int>(::recv(connection_, buffer, sizeof buffer, 0));
      if (got <= 0) return "";
      pending_.append(buffer, static_cast<size_t>(got));
    }
  }

  void send(std::string_view bytes) {
    if (session_ == nullptr) {
      sendAll(connection_, bytes);
    } else {
      SSL_write(session_, bytes.data(), static_cast<int>(bytes.size()));
    }
  }

  // All of `bytes` but their last five on the wire: over TLS, the whole record is made, and
  // its end kept back.
  void sendAllButTheEnd(std::string_view bytes) {
    std::string wire(bytes);
    if (session_ != nullptr) {
      BIO* memory = BIO_new(BIO_s_mem());
      SSL_set0_wbio(session_, memory);  // the session owns it from now on
      SSL_write(session_, bytes.data(), static_cast<int>(bytes.size()));
      char* data = nullptr;
      long size = BIO_get_mem_data(memory, &data);
      wire.assign(data, static_cast<size_t>(size));
    }
    sendAll(connection_, std::string_view(wire).substr(0, wire.size() - 5));
  }

 private:
  int connection_;
  SSL* session_;
  std::string pending_;
};

}  // namespace

StallingPeer::StallingPeer(StallAt stallAt, std::optional<TlsFiles> tls)
    : stallAt_(stallAt), tls_(std::move(tls)) {
  thread_ = std::thread([this] { serve(); });
}

StallingPeer::~StallingPeer() {
  stopping_ = true;
  thread_.join();
}

// One connection after another, for the client may connect again (a reconnect, or a connection
// refused and made anew).
void StallingPeer::serve() {
  while (!stopping_) {
    pollfd entry{listener_.fd(), POLLIN, 0};
    if (::poll(&entry, 1, 50) != 1) continue;
    int connection = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    timeval readLimit{.tv_sec = 5, .tv_usec = 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof readLimit);
    converse(connection);
    ::close(connection);
  }
}

void StallingPeer::converse(int connection) {
  std::string info = R"(INFO {"server_id":"stalling-peer","version":"2.9.10","proto":1,)"
                     R"("headers":true,"max_payload":1048576)";
  info += tls_ ? R"(,"tls_required":true})" : "}";
  sendAll(connection, info + "\r\n");

  std::unique_ptr<SSL_CTX, SslContextFree> context;
  std::unique_ptr<SSL, SslFree> session;
  if (tls_ && stallAt_ == StallAt::TlsTrickle) {
    context = serverContext(*tls_);
    session.reset(SSL_new(context.get()));
    SSL_set_fd(session.get(), connection);
    BIO* flight = BIO_new(BIO_s_mem());
    SSL_set0_wbio(session.get(), flight);  // the session owns it from now on
    ::fcntl(connection, F_SETFL, ::fcntl(connection, F_GETFL) | O_NONBLOCK);
    for (int tries = 0; BIO_ctrl_pending(flight) == 0 && tries < 100 && !stopping_; ++tries) {
      if (SSL_accept(session.get()) != -1) break;
      pollfd input{connection, POLLIN, 0};
      ::poll(&input, 1, 50);
    }
    char* data = nullptr;
    long size = BIO_get_mem_data(flight, &data);
    stalled_ = size > 0;
    for (long sent = 0; sent < size && !stopping_; ++sent) {
      sendAll(connection, std::string_view(data + sent, 1));
      std::this_thread::sleep_for(200ms);
    }
    return;
  }
  if (tls_ && stallAt_ == StallAt::Message) {
    context = serverContext(*tls_);
    session.reset(SSL_new(context.get()));
    SSL_set_fd(session.get(), connection);
    if (SSL_accept(session.get()) != 1) {
      ERR_clear_error();
      return;
    }
  }
  if (stallAt_ == StallAt::Message) {
    Line line(connection, session.get());
    for (std::string text = line.next(); text != "PING"; text = line.next()) {
      if (text.empty()) return;
    }
    line.send("PONG\r\n");
    std::string text = line.next();
    for (; !text.starts_with("SUB "); text = line.next()) {
      if (text.empty()) return;
    }
    // "SUB <subject> <sid>": a wildcard inbox gets its first reply subject.
    size_t subjectEnd = text.find(' ', 4);
    std::string subject = text.substr(4, subjectEnd - 4);
    std::string sid = text.substr(text.rfind(' ') + 1);
    if (subject.ends_with(".*")) subject.back() = '0';
    const std::string payload = R"({"success":true,"error":"","response":"{}"})";
    line.sendAllButTheEnd("MSG " + subject + " " + sid + " " + std::to_string(payload.size()) +
                          "\r\n" + payload + "\r\n");
  }
  stalled_ = true;

  // Held without a word until the client leaves or the test ends.
  auto deadline = std::chrono::steady_clock::now() + kLongestHold;
  char buffer[4096];
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    pollfd input{connection, POLLIN, 0};
    if (::poll(&input, 1, 50) != 1) continue;
    ssize_t got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

}  // namespace tavori::rig
