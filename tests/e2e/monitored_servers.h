#pragma once

// nats-server as its monitoring port shows it (the rig's servers with JetStream have one): who
// is connected; and a JetStream cluster started until its every member joined the leader it
// elected.

#include <string>
#include <vector>

#include "error.h"
#include "nats_server.h"
#include "store/clustered_buckets.h"

namespace tavori::rig {

enum class Connections { Open, Closed };

// The names the server's open, or recently closed, client connections gave (/connz).
std::vector<std::string> connectionNames(const NatsServer& server,
                                         Connections which = Connections::Open);

// Three JetStream servers in one cluster, routed to each other, with a leader elected that every
// member joined.
Result<std::vector<NatsServer>> startJetStreamCluster();

// Starts the members of such a cluster again (each on its ports and its store), then waits
// until they are routed to each other and every member joined the leader they elected.
Result<void> restartJetStreamCluster(std::vector<NatsServer>& members);

// The version of the nats-server the rig starts, read from its `--version`.
devplatform::store::ServerVersion installedServerVersion();

// Why a clustered bucket (--kv-replicas above 1) cannot be tested with the nats-server the rig
// starts, which the platform refuses it on; empty when it can.
std::string clusteredBucketsRefusedHere();

// The members' client URLs, separated by commas, as NATS_URL lists several servers.
std::string clusterUrls(const std::vector<NatsServer>& members);

}  // namespace tavori::rig
