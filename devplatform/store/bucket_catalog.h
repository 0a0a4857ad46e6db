#pragma once

// The whole catalog that replicas left in their key-value bucket, read back in one piece: what
// tavori-local writes to the state file when the platform goes from replicas to one process.

#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "channel/connect.h"
#include "error.h"

namespace tavori::devplatform::store {

// Every organization with items in `bucket`. The bucket must exist: a missing one is an error,
// never an empty catalog.
Result<catalog::Catalog> readBucketCatalog(natsConnection* connection, const std::string& bucket);

// The text a key token stands for (the inverse of keyToken in bucket_store.h); none when the
// token is not one that keyToken writes.
std::optional<std::string> keyTokenText(const std::string& token);

}  // namespace tavori::devplatform::store
