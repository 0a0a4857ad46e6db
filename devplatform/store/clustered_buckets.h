#pragma once

// Whether the NATS server keeps the promises of a bucket that a cluster keeps in several copies.
//
// nats-server before 2.10 does not. Its clustered JetStream replays the purge of a deleted key's
// marker as a compaction when every server of the cluster is killed and restarted: the stream
// comes back empty, and acknowledged changes are lost. And it checks a write's expected revision
// outside the cluster's consensus: two replicas deleting one item may both be told they did.
// Both are clustered JetStream's: a bucket of one copy on one server goes through neither, and
// stays allowed everywhere.

#include <compare>
#include <string>

#include "bucket_store.h"
#include "channel/connect.h"
#include "error.h"

namespace tavori::devplatform::store {

struct ServerVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;

  std::string text() const;  // "2.9.10"
  auto operator<=>(const ServerVersion&) const = default;
};

// The first release whose clustered JetStream keeps purges across a restart and serialises
// revision checks.
inline constexpr ServerVersion kClusteredBucketsSince{2, 10, 0};

// The version of the server that `connection` is attached to, as its greeting (INFO) gave it.
//
// The library keeps that version and offers only a comparison with it,
// natsConn_srvVersionAtLeast, which it exports without declaring it in its headers (libnats 3.4
// and 3.10 alike): the three numbers are found by bisection. A test compares the result with
// what `nats-server --version` prints.
ServerVersion connectedServerVersion(natsConnection* connection);

// Refuses a bucket in more than one copy (as `settings` would create it, or as it already
// stands) on a server older than kClusteredBucketsSince, with a line that names the server's
// version and what is needed. A bucket that cannot be looked up here is left to the store's
// opening to report.
Result<void> checkClusteredBucket(natsConnection* connection, const BucketSettings& settings);

}  // namespace tavori::devplatform::store
