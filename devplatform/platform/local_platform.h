#pragma once

// Local platform mode: answers every request kind from a catalog per organization, kept in a
// store (catalog_store.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "requests.h"
#include "store/catalog_store.h"

namespace tavori::devplatform::platform {

class LocalPlatform {
 public:
  LocalPlatform(std::unique_ptr<store::CatalogStore> store, LocalSettings settings)
      : store_(std::move(store)), settings_(std::move(settings)) {}

  // The reply payload to one request that arrived on `subject`, and a message to deliver
  // afterwards, if any. Every request but "auth get_url" must carry a token signed with the
  // settings' key, unexpired, for the subject's organization; others are refused. A change is
  // confirmed only once the store has kept it; when that fails the change is refused. A change
  // that meets another made meanwhile (a replica's, on a shared bucket) is carried out again on
  // what is there now.
  struct Answer {
    std::string reply;
    std::optional<Publication> publish;
  };
  Answer handle(std::string_view subject, std::string_view payload);

 private:
  std::unique_ptr<store::CatalogStore> store_;
  LocalSettings settings_;
};

}  // namespace tavori::devplatform::platform
