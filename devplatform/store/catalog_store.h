#pragma once

// Where the local platform keeps its catalog: in memory, written to a state file after every
// change (one process), or in a JetStream key-value bucket that replicas share (bucket_store.h).
// A request reads its organization, changes a copy, and writes the copy back; a write that
// finds an item changed by somebody else since the read is a conflict, and the request is
// carried out again on what is there now.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "error.h"

namespace tavori::devplatform::store {

// An organization as read, with what the store needs to check a write against it.
struct Snapshot {
  catalog::Organization organization;
  // Bucket stores: each item key's revision and place in its list, deleted keys included.
  struct Stored {
    uint64_t revision = 0;
    uint64_t position = 0;
    bool live = false;
  };
  std::map<std::string, Stored> stored;
  // Bucket stores: the bucket's last revision when the read began.
  uint64_t bucketRevision = 0;
};

enum class WriteOutcome { Stored, Conflict };

// What a write must find as it was read: the items it writes, or everything the read saw (for a
// change decided on items it does not write).
enum class Check { WrittenItems, WholeRead };

class CatalogStore {
 public:
  virtual ~CatalogStore() = default;
  virtual Result<Snapshot> read(const std::string& organization) = 0;
  // Replaces what `before` read with `after`, if what `check` names is still as read (else a
  // conflict). An error leaves the store as it was, or (in a bucket, where items are stored one
  // by one) with some of the items written.
  virtual Result<WriteOutcome> write(const std::string& organization, const Snapshot& before,
                                     const catalog::Organization& after, Check check) = 0;
};

// The catalog in memory, saved to `statePath` (if any) after every change; a failed save
// undoes the change. One request at a time reads and writes it: nothing changes between a read
// and its write, whatever the check.
class FileStore : public CatalogStore {
 public:
  FileStore(catalog::Catalog catalog, std::optional<std::string> statePath)
      : catalog_(std::move(catalog)), statePath_(std::move(statePath)) {}
  Result<Snapshot> read(const std::string& organization) override;
  Result<WriteOutcome> write(const std::string& organization, const Snapshot& before,
                             const catalog::Organization& after, Check check) override;

 private:
  catalog::Catalog catalog_;
  std::optional<std::string> statePath_;
};

}  // namespace tavori::devplatform::store
