/*
 * Launches chromedriver on a free port, reads that port from its output, and drives one headless
 * Chromium session with JSON commands over HTTP. Page and element commands build their path from
 * the session id and go through call(), which turns transport errors, malformed replies and
 * non-200 statuses into a failed Result; the callers prefix what they were attempting. Element ids
 * from find() feed text() and click(). Teardown deletes the session, asks the driver to shut down,
 * then waits for its process.
 */
#include "browser.h"

#include <cstdlib>
#include <regex>
#include <vector>

namespace tavori::rig {

namespace {

constexpr std::chrono::seconds kDriverStartLimit{20};
// Starting the browser is the slowest call: a cold Chromium on a busy machine takes seconds.
constexpr time_t kCallLimitSeconds = 60;
// Kept below the 60 seconds of kCallLimitSeconds, so a page that hangs comes back as the driver's
// own error after 20 seconds instead of as an HTTP timeout.
constexpr int kPageLoadLimitMs = 20000;
// How the protocol names an element id in its replies.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// Headless, and nothing that reaches beyond the pages a test opens.
std::vector<std::string> browserArgs(const std::filesystem::path& profile) {
  return {"--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--disable-dev-shm-usage",
          "--disable-quic",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--disable-default-apps",
          "--disable-extensions",
          "--user-data-dir=" + profile.string()};
}

}  // namespace

Result<Browser> Browser::start(const std::filesystem::path& workDir) {
  std::optional<std::string> chromium = findExecutable("chromium");
  std::optional<std::string> chromedriver = findExecutable("chromedriver");
  if (!chromium || !chromedriver) {
    return fail(
        "chromium and chromedriver are not installed (Debian's chromium and chromium-driver: "
        "scripts/install-deps installs them)");
  }
  // Port 0 lets the system pick a free port, so several drivers can run side by side; the number
  // is known only from the output read below.
  Command command{*chromedriver, {"--port=0"}, {{"HOME", workDir.string()}}};
  if (const char* path = std::getenv("PATH")) command.env["PATH"] = path;
  std::filesystem::path log = workDir / "chromedriver.log";
  Result<Process> driver = Process::start(command, {}, {log});
  if (!driver) return fail("starting chromedriver: " + driver.error().message);

  Browser browser;
  std::regex started("ChromeDriver was started successfully on port ([0-9]+)\\.");
  // Other output may come first, so up to ten lines are tried, each with its own time limit. The
  // whole line has to match: "ChromeDriver was started successfully on port 40123." yields 40123.
  for (int lines = 0; lines < 10 && !browser.http_; ++lines) {
    Result<std::string> line = driver->readLine(kDriverStartLimit);
    if (!line) return fail("chromedriver did not start: " + line.error().message);
    std::smatch match;
    if (std::regex_match(*line, match, started)) {
      browser.http_ = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(match[1]));
    }
  }
  // Once browser owns the process, an early return below runs ~Browser, which ends the driver too.
  browser.driver_ = std::move(*driver);
  if (!browser.http_) return fail("chromedriver did not say on which port it listens");
  browser.http_->set_connection_timeout(kCallLimitSeconds);
  browser.http_->set_read_timeout(kCallLimitSeconds);
  browser.http_->set_write_timeout(kCallLimitSeconds);

  nlohmann::json options = {{"binary", *chromium}, {"args", browserArgs(workDir / "profile")}};
  nlohmann::json capabilities = {
      {"browserName", "chrome"},
      {"goog:chromeOptions", options},
      {"timeouts", {{"pageLoad", kPageLoadLimitMs}, {"script", kPageLoadLimitMs}}}};
  // The doubled braces matter: the JSON library reads a list of key and value pairs as an object,
  // while a single {"alwaysMatch", capabilities} would become an array.
  Result<nlohmann::json> session =
      browser.call("POST", "/session", {{"capabilities", {{"alwaysMatch", capabilities}}}});
  if (!session) return fail("starting chromium: " + session.error().message);
  if (!session->contains("sessionId") || !(*session)["sessionId"].is_string()) {
    return fail("chromedriver gave no session: " + session->dump());
  }
  browser.session_ = (*session)["sessionId"].get<std::string>();
  return browser;
}

Browser::~Browser() {
  // The session goes first, while the driver is still there to close the browser. Failures are
  // dropped, since a destructor has nobody to report to.
  if (http_ && !session_.empty()) (void)call("DELETE", "/session/" + session_);
  // chromedriver ignores SIGTERM for a while; asked over its own protocol it leaves at once.
  if (http_) (void)http_->Get("/shutdown");
  if (driver_ && !driver_->wait(std::chrono::seconds(5))) driver_->stop();
}

Result<void> Browser::open(const std::string& url) {
  Result<nlohmann::json> reply = call("POST", "/session/" + session_ + "/url", {{"url", url}});
  if (!reply) return fail("opening " + url + ": " + reply.error().message);
  return {};
}

Result<std::string> Browser::find(const std::string& selector) {
  Result<nlohmann::json> reply = call("POST", "/session/" + session_ + "/element",
                                      {{"using", "css selector"}, {"value", selector}});
  if (!reply) return fail("finding " + selector + ": " + reply.error().message);
  if (!reply->is_object() || !reply->contains(kElementKey)) {
    return fail("finding " + selector + ": no element id in " + reply->dump());
  }
  // The id is tied to the page it was found in; after a navigation the element has to be found
  // again.
  return (*reply)[kElementKey].get<std::string>();
}

Result<std::string> Browser::text(const std::string& element) {
  Result<nlohmann::json> reply =
      call("GET", "/session/" + session_ + "/element/" + element + "/text");
  if (!reply) return fail("reading text: " + reply.error().message);
  if (!reply->is_string()) return fail("reading text: not a text: " + reply->dump());
  return reply->get<std::string>();
}

Result<void> Browser::click(const std::string& element) {
  Result<nlohmann::json> reply =
      call("POST", "/session/" + session_ + "/element/" + element + "/click");
  if (!reply) return fail("clicking: " + reply.error().message);
  return {};
}

// Every command answers {"value": ...}; a failed one carries {"error", "message"} in it.
Result<nlohmann::json> Browser::call(const std::string& method, const std::string& path,
                                     const nlohmann::json& body) {
  // Any method other than GET and DELETE is posted, and only a POST sends the body. The default
  // body is an empty object because the protocol expects JSON even from a click.
  httplib::Result answer = method == "GET" ? http_->Get(path)
                           : method == "DELETE"
                               ? http_->Delete(path)
                               : http_->Post(path, body.dump(), "application/json");
  if (!answer) return fail(method + " " + path + ": " + httplib::to_string(answer.error()));
  // With exceptions off, malformed JSON gives a discarded value, which is no object and so fails
  // in the check below with the raw body in the message.
  nlohmann::json reply = nlohmann::json::parse(answer->body, nullptr, false);
  if (!reply.is_object() || !reply.contains("value")) {
    return fail(method + " " + path + ": HTTP " + std::to_string(answer->status) + ": " +
                answer->body);
  }
  nlohmann::json& value = reply["value"];
  if (answer->status != 200) {
    std::string message = value.is_object() ? value.value("message", value.dump()) : value.dump();
    return fail(method + " " + path + ": HTTP " + std::to_string(answer->status) + ": " + message);
  }
  return std::move(value);
}

}  // namespace tavori::rig
