#pragma once

// The catalog in a JetStream key-value bucket, shared by every replica of the local platform.
//
// One key per organization and item, "<organization>.<list>.<name>" (say
// "acme.secrets.kafka-password"; an integration is named by its type): changes to different
// items never touch the same key, so they never conflict. Names are kept readable: letters,
// digits, '-' and '_' stand as they are, every other byte is "=XX" (hexadecimal), and an empty
// name is "=". A value is {"position": N, "item": {...}}, the item in the data file format;
// a list is in the order of its items' positions, and an item's position is the revision that
// first created it (0 stands for "this entry's own revision"), so that lists keep the order of
// creation, as the file store's do.
//
// Every write names the revision it read ("create only if absent" for a new key): a write that
// finds another revision is a conflict. A write is retried on a timeout with the same message
// ID, so that the store keeps it once. A deletion's marker is purged once acknowledged, so that
// deleted keys do not pile up for every read to fetch. The key "seed" says whether the bucket
// was seeded from the catalog: the replica that creates it seeds, the others wait until it says
// "done", and take a claim that stood unchanged for 30 s over. Every write of a seeding is fenced
// with its claim, so that a seeder that lost its claim writes nothing more.
//
// A change decided on items it does not write (a workflow that uses an action store, the
// deletion of a store that no workflow uses) is also fenced with the bucket's last revision when
// its read began: it is stored only if nothing at all was written to the bucket since, and each
// of its writes moves the fence to its own revision. That is sound without knowing which items
// it read: what it read is what is there when it is stored. Both sides of every rule between
// items are fenced (the request that makes a reference and the one that a reference refuses),
// so of two that race, the later write finds the earlier one and its request is carried out
// again; a change of one item alone that comes between a fenced read and its write makes the
// fenced write a conflict too, and one that comes after it is checked against what it reads,
// its own item. The price: a fenced change conflicts with every change of the bucket, not only
// with the items it read; such changes are few.

#include <memory>
#include <string>

#include "catalog_store.h"
#include "channel/connect.h"

namespace tavori::devplatform::store {

struct BucketSettings {
  std::string bucket;
  int replicas = 1;  // copies kept by a cluster, when the bucket is created here
};

// Safe to read and write from several threads at once.
class BucketStore : public CatalogStore {
 public:
  // Opens the bucket on `connection` (which must outlive the store), creating it when missing,
  // and seeds it from `seed` once.
  static Result<std::unique_ptr<BucketStore>> open(natsConnection* connection,
                                                   const BucketSettings& settings,
                                                   const catalog::Catalog& seed);
  ~BucketStore() override;

  Result<Snapshot> read(const std::string& organization) override;
  Result<WriteOutcome> write(const std::string& organization, const Snapshot& before,
                             const catalog::Organization& after, Check check) override;

  struct Handles;

 private:
  explicit BucketStore(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

// An organization's or a name's part of a key: see above.
std::string keyToken(const std::string& text);

}  // namespace tavori::devplatform::store
