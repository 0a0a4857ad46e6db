#include "sign_in.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>

#include "publish.h"

namespace tavori::devplatform::platform {

namespace {

constexpr int kNotFound = 404;
constexpr int kNotDelivered = 504;  // the token found no listener

std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
         "</title></head>\n<body>\n<h1>" + htmlEscape(title) + "</h1>\n" + body +
         "</body></html>\n";
}

void notFound(httplib::Response& response, const std::string& id) {
  response.status = kNotFound;
  response.set_content(
      page("Sign-in not found", "<p>There is no pending sign-in <code>" + htmlEscape(id) +
                                    "</code>: it is unknown or was already used. Run "
                                    "<code>tavori-cli auth</code> again.</p>\n"),
      "text/html; charset=utf-8");
}

}  // namespace

std::string htmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

SignInServer::SignInServer(std::shared_ptr<PendingSignIns> pending, natsConnection* connection)
    : pending_(std::move(pending)),
      connection_(connection),
      server_(std::make_unique<httplib::Server>()) {}

SignInServer::~SignInServer() { stop(); }

Result<int> SignInServer::start(int port) {
  server_->Get(R"(/signin/([0-9A-Za-z]+))", [this](const httplib::Request& request,
                                                   httplib::Response& response) {
    std::string id = request.matches[1];
    std::optional<PendingSignIn> signIn = pending_->find(id);
    if (!signIn) return notFound(response, id);
    const Identity& who = signIn->identity;
    if (signIn->approvedAutomatically) {
      response.set_content(
          page("Sign-in approved",
               "<p>This platform approves every sign-in (<code>--auto-approve</code>): <strong>" +
                   htmlEscape(who.name) + "</strong> &lt;" + htmlEscape(who.email) +
                   "&gt; was signed in to <strong>" + htmlEscape(who.organization) +
                   "</strong> at once. You can close this page and return to the terminal.</p>\n"),
          "text/html; charset=utf-8");
      return;
    }
    response.set_content(
        page("Sign in to Tavori",
             "<p>Organization: <strong>" + htmlEscape(who.organization) + "</strong></p>\n" +
                 "<p>You will be signed in as <strong>" + htmlEscape(who.name) + "</strong> &lt;" +
                 htmlEscape(who.email) + "&gt;.</p>\n" + "<form method=\"post\" action=\"/signin/" +
                 htmlEscape(id) +
                 "/approve\">\n<button type=\"submit\">Approve sign-in</button>\n</form>\n"),
        "text/html; charset=utf-8");
  });
  // The approval needs no form: a POST without a body (curl -X POST .../approve) approves as
  // the button does. Taking the body ourselves lets such a request reach the handler at all;
  // a body that comes is read and dropped.
  server_->Post(R"(/signin/([0-9A-Za-z]+)/approve)",
                [this](const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& body) {
                  if (request.has_header("Content-Length") ||
                      request.get_header_value("Transfer-Encoding") == "chunked") {
                    body([](const char*, size_t) { return true; });
                  }
                  std::string id = request.matches[1];
                  std::optional<PendingSignIn> signIn = pending_->take(id);
                  if (!signIn) return notFound(response, id);
                  // Bounded: gives up after the publication's timeout or when a stop is requested.
                  if (!deliver(connection_, signIn->publication)) {
                    response.status = kNotDelivered;
                    response.set_content(
                        page("Sign-in not delivered",
                             "<p>Nobody took the token: <code>tavori-cli auth</code> is no longer "
                             "waiting. Run it again.</p>\n"),
                        "text/html; charset=utf-8");
                    return;
                  }
                  response.set_content(
                      page("Sign-in complete",
                           "<p>Signed in to <strong>" + htmlEscape(signIn->identity.organization) +
                               "</strong> as " + htmlEscape(signIn->identity.name) +
                               ". You can close this page and return to the terminal.</p>\n"),
                      "text/html; charset=utf-8");
                });
  // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which would let a second
  // devplatform share a port that is in use instead of failing.
  server_->set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // A browser keeps idle connections open (kept alive or opened ahead of use); each would hold
  // the stop back for as long as the server waits to read from it.
  server_->set_keep_alive_max_count(1);
  server_->set_read_timeout(1, 0);
  server_->set_keep_alive_timeout(1);
  int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    return fail("cannot serve the sign-in page on 127.0.0.1:" + std::to_string(port));
  }
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenerEnded_ = true;
  });
  return bound;
}

void SignInServer::stop() {
  if (!thread_.joinable()) return;
  // The server's stop does nothing until it listens, and it would then listen for ever: a stop
  // that comes right after the start (a start that fails next) waits until it listens.
  while (!listenerEnded_ && !server_->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_->stop();
  thread_.join();
}

}  // namespace tavori::devplatform::platform
