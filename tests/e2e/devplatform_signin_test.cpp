// The sign-in page of tavori-devplatform in local mode without --auto-approve, driven through a
// real "tavori-cli auth": the page names the pending sign-in, its button approves it, and the
// client then stores a token signed for the organization and the user. The page is checked
// over plain HTTP and once as a user meets it, in headless Chromium.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser.h"
#include "or_throw.h"
#include "run_cli.h"
#include "shared_server_test.h"
#include "temp_files.h"
#include "tokens.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;

// Limits the wait for each line, not for the whole output.
constexpr std::chrono::seconds kLineLimit{20};
constexpr time_t kHttpLimitSeconds = 10;
// Given to the platform for signing and used again to verify the stored token, so both sides must
// share this one value.
const std::string kSigningKey = "signin-test-signing-key";

// Runs the two processes of a sign-in: the platform that serves the page and the client that waits
// for approval. Tests call startPlatform first, because the client gets its address from the
// platform.
class SignInPageTest : public UserHomeTest {
 protected:
  // The devplatform in local mode, serving the sign-in page on a port the system picks.
  Process startPlatform() {
    // The email and the name contain <, > and &, so a page that inserted them unescaped would show
    // it.
    Command command = devPlatformCommand(
        server_->url(), {"--local", "--sign-in-port", "0", "--signing-key", kSigningKey,
                         "--user-email", "eve<x>@tavori.local", "--user-name", "Eve & Co"});
    // Throws on failure, since the ASSERT macros work only in functions that return void.
    // GoogleTest reports the exception as a failure of the test.
    return orThrow(startUntilReady(command, logs_.path() / "devplatform.log"));
  }

  // Starts "tavori-cli auth" and returns it with the sign-in address it printed.
  std::pair<Process, std::string> startAuth() {
    Command command{
        TAVORI_CLI_BINARY, {"auth", "--token-file", fixturePath("client.creds")}, env().vars()};
    Process process = orThrow(Process::start(command, {}, {logs_.path() / "cli.err"}));
    // Group 1 is the whole address, and the only group used. The path must end in exactly 32
    // lowercase hexadecimal digits.
    std::regex visit(
        "Please visit (http://127\\.0\\.0\\.1:([0-9]+)(/signin/[0-9a-f]{32})) to "
        "authenticate");
    // The address need not be on the first line, so up to five are tried. With kLineLimit for
    // each, the search takes at most about 100 seconds, and it stops early when a line cannot be
    // read.
    for (int i = 0; i < 5; ++i) {
      Result<std::string> line = process.readLine(kLineLimit);
      if (!line) break;
      std::smatch match;
      // The whole line must match. The process moves to the caller still running, as it has yet to
      // receive its token.
      if (std::regex_match(*line, match, visit)) return {std::move(process), match[1]};
    }
    throw std::runtime_error("tavori-cli auth printed no sign-in address: " +
                             readFile(logs_.path() / "cli.err").value_or(""));
  }

  // Holds the output files of both processes. As a member it outlives the test body, so the logs
  // can still be read for failure messages.
  TempDir logs_;
};

struct Address {
  int port = 0;
  std::string path;
};

Address split(const std::string& url) {
  std::smatch match;
  std::regex form("http://127\\.0\\.0\\.1:([0-9]+)(/.*)");
  if (!std::regex_match(url, match, form)) throw std::runtime_error("not a local address: " + url);
  return {std::stoi(match[1]), match[2]};
}

// Limits connecting, reading and writing, so a silent server makes a request fail instead of
// hanging the test. A failed request gives an empty Result, which callers check before they use
// the response.
httplib::Client client(int port) {
  httplib::Client http("127.0.0.1", port);
  http.set_connection_timeout(kHttpLimitSeconds);
  http.set_read_timeout(kHttpLimitSeconds);
  http.set_write_timeout(kHttpLimitSeconds);
  return http;
}

TEST_F(SignInPageTest, ApprovingThePageDeliversASignedTokenToTheWaitingClient) {
  Process platform = startPlatform();
  auto [auth, url] = startAuth();
  Address address = split(url);
  // The platform was started with port 0, so the printed address must carry the port really bound
  // and not the option's value.
  EXPECT_NE(address.port, 0) << url;
  httplib::Client http = client(address.port);

  httplib::Result page = http.Get(address.path);
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<strong>tavori</strong>"), std::string::npos) << page->body;
  // The user's values are escaped, never inserted as markup.
  EXPECT_NE(page->body.find("Eve &amp; Co"), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("eve&lt;x&gt;@tavori.local"), std::string::npos) << page->body;
  EXPECT_EQ(page->body.find("eve<x>"), std::string::npos) << page->body;
  // The button must post to the very path that the test posts to next.
  std::string form = "<form method=\"post\" action=\"" + address.path + "/approve\">";
  EXPECT_NE(page->body.find(form), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("<button type=\"submit\">"), std::string::npos) << page->body;

  httplib::Result approved = http.Post(address.path + "/approve");
  ASSERT_TRUE(approved) << httplib::to_string(approved.error());
  EXPECT_EQ(approved->status, 200);
  EXPECT_NE(approved->body.find("Sign-in complete"), std::string::npos) << approved->body;

  // Waits for the client to exit, so it has to come after the approval that the client is waiting
  // for.
  ProcessResult done = auth.collect(kCliTimeout);
  EXPECT_EQ(done.out, "\nhello Eve & Co, Authentication Successful\n");
  EXPECT_EQ(done.status, 0) << readFile(logs_.path() / "cli.err").value_or("");

  std::string token = readFile(home_.authFile()).value_or("");
  // Has a value only if the token's signature fits the key, so the claims checked below are the
  // ones the platform signed.
  std::optional<nlohmann::json> claims = claimsSignedWith(token, kSigningKey);
  ASSERT_TRUE(claims.has_value()) << token;
  // Compares the whole object, so an extra field fails too. The values are the raw ones: escaping
  // belongs to the page and must not reach the token.
  EXPECT_EQ((*claims)["object"], (nlohmann::json{{"organization_name", "tavori"},
                                                 {"email", "eve<x>@tavori.local"},
                                                 {"name", "Eve & Co"}}));

  // Each sign-in is approved once: afterwards its page and its button are gone.
  struct Case {
    std::string method;
    std::string path;
  };
  // The first pair is the sign-in just used, the second a well-formed id that was made up. Both
  // must get the same answer.
  const Case gone[] = {{"GET", address.path},
                       {"POST", address.path + "/approve"},
                       {"GET", "/signin/0123456789abcdef0123456789abcdef"},
                       {"POST", "/signin/0123456789abcdef0123456789abcdef/approve"}};
  for (const Case& c : gone) {
    httplib::Result answer = c.method == "GET" ? http.Get(c.path) : http.Post(c.path);
    ASSERT_TRUE(answer) << c.method << " " << c.path;
    EXPECT_EQ(answer->status, 404) << c.method << " " << c.path;
    EXPECT_NE(answer->body.find("There is no pending sign-in"), std::string::npos)
        << c.method << " " << c.path << ": " << answer->body;
  }
  EXPECT_EQ(platform.stop(), 0);
}

// A request as `curl -X POST` sends it: no body, no Content-Length. The whole answer, as text.
std::string bodilessPost(int port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Limits each read, not the whole exchange.
  timeval limit{kHttpLimitSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // The empty answer fails the callers' status line checks, so a refused connection needs no
  // report of its own.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "";
  }
  // The request does not ask the server to close the connection. If the server keeps it open, the
  // loop below ends once the receive limit passes with no new data.
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
  (void)::write(fd, request.data(), request.size());
  std::string answer;
  char buffer[4096];
  // Zero means the server closed the connection and -1 an error or the time limit. In either case
  // what has arrived so far is returned.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(fd);
  return answer;
}

TEST_F(SignInPageTest, APostWithoutABodyApprovesAsTheButtonDoes) {
  Process platform = startPlatform();
  auto [auth, url] = startAuth();
  Address address = split(url);

  std::string answer = bodilessPost(address.port, address.path + "/approve");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_NE(answer.find("Sign-in complete"), std::string::npos) << answer;

  ProcessResult done = auth.collect(kCliTimeout);
  EXPECT_EQ(done.out, "\nhello Eve & Co, Authentication Successful\n");
  EXPECT_EQ(done.status, 0) << readFile(logs_.path() / "cli.err").value_or("");
  // The first post used up the sign-in, so the same request now finds nothing.
  EXPECT_TRUE(bodilessPost(address.port, address.path + "/approve")
                  .starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_EQ(platform.stop(), 0);
}

TEST_F(SignInPageTest, PressingTheButtonInChromiumSignsTheWaitingClientIn) {
  Process platform = startPlatform();
  auto [auth, url] = startAuth();
  // Declared before the browser, so the directory is removed only after the browser that uses it
  // is gone.
  TempDir browserDir;
  Result<Browser> browser = Browser::start(browserDir.path());
  ASSERT_TRUE(browser.has_value()) << browser.error().message << "\n"
                                   << readFile(browserDir.path() / "chromedriver.log").value_or("");

  ASSERT_TRUE(browser->open(url).has_value()) << url;
  Result<std::string> body = browser->find("body");
  ASSERT_TRUE(body.has_value()) << body.error().message;
  // Rendered text: markup in the user's values would have vanished from it.
  Result<std::string> page = browser->text(*body);
  ASSERT_TRUE(page.has_value()) << page.error().message;
  EXPECT_NE(page->find("Organization: tavori"), std::string::npos) << *page;
  EXPECT_NE(page->find("You will be signed in as Eve & Co <eve<x>@tavori.local>."),
            std::string::npos)
      << *page;

  Result<std::string> button = browser->find("button[type=submit]");
  ASSERT_TRUE(button.has_value()) << button.error().message;
  // If the text cannot be read, the empty fallback fails the comparison instead of ending the
  // test.
  EXPECT_EQ(browser->text(*button).value_or(""), "Approve sign-in");
  ASSERT_TRUE(browser->click(*button).has_value());

  // The client exits only after its sign-in is settled, so this also waits for the click to take
  // effect.
  ProcessResult done = auth.collect(kCliTimeout);
  EXPECT_EQ(done.out, "\nhello Eve & Co, Authentication Successful\n");
  EXPECT_EQ(done.status, 0) << readFile(logs_.path() / "cli.err").value_or("");
  // The click loaded the answer page.
  Result<std::string> heading = browser->find("h1");
  ASSERT_TRUE(heading.has_value()) << heading.error().message;
  EXPECT_EQ(browser->text(*heading).value_or(""), "Sign-in complete");
  // Only the file's presence matters here; the token's claims are checked in the plain HTTP test
  // above.
  EXPECT_TRUE(readFile(home_.authFile()).has_value());
  EXPECT_EQ(platform.stop(), 0);
}

TEST_F(SignInPageTest, ASignInPortInUseStopsTheStartWithAClearError) {
  httplib::Server holder;  // keeps a port of 127.0.0.1 busy, as a plain listener
  // Replaces the library's own socket options. If both sockets had SO_REUSEPORT set, Linux could
  // let the platform bind the same port, and the conflict under test would not occur.
  holder.set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // Binds a free port and returns its number, or a negative value on failure. No request is ever
  // served on it.
  int port = holder.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // Uses the plain start, because this platform never becomes ready. Success here means only that
  // the process was launched; its own failure shows in the result collected below.
  Result<Process> platform = Process::start(
      devPlatformCommand(server_->url(), {"--local", "--sign-in-port", std::to_string(port)}));
  ASSERT_TRUE(platform.has_value()) << platform.error().message;
  ProcessResult result = platform->collect(kStartLimit);
  EXPECT_EQ(result.out, "");
  // The error must name the port and be the only output, with nothing else on either stream.
  EXPECT_EQ(result.err, "tavori-devplatform: cannot serve the sign-in page on 127.0.0.1:" +
                            std::to_string(port) + "\n");
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace tavori::rig
