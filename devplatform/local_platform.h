#pragma once

// Local platform mode: answers every request kind from an in-memory catalog per organization.

#include <optional>
#include <string>
#include <string_view>

#include "catalog.h"
#include "error.h"
#include "requests.h"

namespace tavori::devplatform {

class LocalPlatform {
 public:
  LocalPlatform(Catalog catalog, LocalSettings settings, std::optional<std::string> statePath)
      : catalog_(std::move(catalog)),
        settings_(std::move(settings)),
        statePath_(std::move(statePath)) {}

  // The reply payload to one request that arrived on `subject`, and a message to deliver
  // afterwards, if any. Every request but "auth get_url" must carry a token signed with the
  // settings' key, unexpired, for the subject's organization; others are refused. A change is
  // written to the state file before it is confirmed; when that fails the change is undone and
  // refused.
  struct Answer {
    std::string reply;
    std::optional<Publication> publish;
  };
  Answer handle(std::string_view subject, std::string_view payload);

 private:
  Catalog catalog_;
  LocalSettings settings_;
  std::optional<std::string> statePath_;
};

}  // namespace tavori::devplatform
