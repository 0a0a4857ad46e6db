#pragma once

// Headless Chromium for the end-to-end tests, driven by chromedriver over the WebDriver protocol
// (JSON over HTTP on 127.0.0.1). Background networking is off: the browser only reaches the
// pages a test opens.

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "error.h"
#include "process.h"

namespace tavori::rig {

class Browser {
 public:
  // Starts chromedriver and a browser with a fresh profile under `workDir`; chromedriver's log
  // goes to workDir/chromedriver.log.
  static Result<Browser> start(const std::filesystem::path& workDir);

  Browser(Browser&&) noexcept = default;
  Browser& operator=(Browser&&) = delete;
  ~Browser();  // closes the browser, then stops chromedriver

  // Loads the address and waits for the page to finish loading.
  Result<void> open(const std::string& url);

  // The first element that matches the CSS selector, as the protocol's element id.
  Result<std::string> find(const std::string& selector);

  // The element's rendered text, as a user reads it.
  Result<std::string> text(const std::string& element);

  // Clicks the element and waits for a page load the click starts.
  Result<void> click(const std::string& element);

 private:
  Browser() = default;
  Result<nlohmann::json> call(const std::string& method, const std::string& path,
                              const nlohmann::json& body = nlohmann::json::object());

  std::optional<Process> driver_;
  std::unique_ptr<httplib::Client> http_;
  std::string session_;
};

}  // namespace tavori::rig
