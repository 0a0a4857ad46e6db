#include "clustered_buckets.h"

#include <nats/nats.h>

// Exported by the library without a declaration in its headers (see clustered_buckets.h).
extern "C" bool natsConn_srvVersionAtLeast(natsConnection* nc, int major, int minor, int update);

namespace tavori::devplatform::store {

namespace {

// The largest n in [0, 2^16) for which `atLeast(n)` holds (0 when none does): the server's
// version is at least n for every n up to its own part, and for none above.
template <typename AtLeast>
int largestSatisfying(AtLeast atLeast) {
  int low = 0;         // satisfies, or is 0
  int high = 1 << 16;  // does not satisfy
  while (high - low > 1) {
    int middle = low + (high - low) / 2;
    (atLeast(middle) ? low : high) = middle;
  }
  return low;
}

// The copies the existing bucket is kept in; 0 when there is no such bucket or it cannot be
// looked up now.
int existingCopies(natsConnection* connection, const std::string& bucket) {
  jsCtx* js = nullptr;
  jsStreamInfo* info = nullptr;
  int copies = 0;
  jsOptions options;
  jsOptions_Init(&options);
  options.Wait = 5000;
  if (natsConnection_JetStream(&js, connection, &options) == NATS_OK &&
      js_GetStreamInfo(&info, js, ("KV_" + bucket).c_str(), nullptr, nullptr) == NATS_OK) {
    copies = static_cast<int>(info->Config->Replicas);
  }
  jsStreamInfo_Destroy(info);
  jsCtx_Destroy(js);
  return copies;
}

// What a bucket in several copies needs, and why, for a server of version `server`.
std::string needs(const ServerVersion& server) {
  return "needs nats-server " + kClusteredBucketsSince.text() + " or later, and this server is " +
         server.text() +
         ": its clustered JetStream may lose acknowledged changes when the whole cluster "
         "restarts, and may let two changes of one item both succeed";
}

constexpr const char* kNewerServer = "nats-server 2.10 or later (Debian 13 ships it)";

}  // namespace

std::string ServerVersion::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

ServerVersion connectedServerVersion(natsConnection* connection) {
  ServerVersion version;
  version.major =
      largestSatisfying([&](int n) { return natsConn_srvVersionAtLeast(connection, n, 0, 0); });
  version.minor = largestSatisfying(
      [&](int n) { return natsConn_srvVersionAtLeast(connection, version.major, n, 0); });
  version.patch = largestSatisfying([&](int n) {
    return natsConn_srvVersionAtLeast(connection, version.major, version.minor, n);
  });
  return version;
}

Result<void> checkClusteredBucket(natsConnection* connection, const BucketSettings& settings) {
  ServerVersion server = connectedServerVersion(connection);
  if (server >= kClusteredBucketsSince) return {};
  if (settings.replicas > 1) {
    return fail("--kv-replicas " + std::to_string(settings.replicas) + " " + needs(server) +
                ". Use --kv-replicas 1 (one copy, on one JetStream server), or " + kNewerServer);
  }
  int copies = existingCopies(connection, settings.bucket);
  if (copies > 1) {
    return fail("the bucket " + settings.bucket + " is kept in " + std::to_string(copies) +
                " copies, which " + needs(server) + ". Use a bucket of one copy, or " +
                kNewerServer);
  }
  return {};
}

}  // namespace tavori::devplatform::store
