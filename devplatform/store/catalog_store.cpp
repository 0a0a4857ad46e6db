#include "catalog_store.h"

namespace tavori::devplatform::store {

using catalog::Organization;
using catalog::saveCatalog;

Result<Snapshot> FileStore::read(const std::string& organization) {
  // An organization that a signed-in request names is in the state from then on, empty or not.
  return Snapshot{.organization = catalog_.organizations[organization], .stored = {}};
}

Result<WriteOutcome> FileStore::write(const std::string& organization, const Snapshot& before,
                                      const Organization& after, Check /*check*/) {
  Organization& stored = catalog_.organizations[organization];
  stored = after;
  if (statePath_) {
    if (Result<void> saved = saveCatalog(catalog_, *statePath_); !saved) {
      stored = before.organization;
      return std::unexpected(saved.error());
    }
  }
  return WriteOutcome::Stored;
}

}  // namespace tavori::devplatform::store
