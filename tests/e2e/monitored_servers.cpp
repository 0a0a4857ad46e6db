#include "monitored_servers.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

namespace tavori::rig {

using nlohmann::json;
using namespace std::chrono_literals;

std::vector<std::string> connectionNames(const NatsServer& server, Connections which) {
  httplib::Client monitor("127.0.0.1", server.monitoringPort());
  monitor.set_connection_timeout(5);
  monitor.set_read_timeout(5);
  httplib::Result result =
      monitor.Get(which == Connections::Open ? "/connz" : "/connz?state=closed");
  std::vector<std::string> names;
  if (!result || result->status != 200) return names;
  json page = json::parse(result->body, nullptr, false);
  if (!page.is_object()) return names;
  for (const json& connection : page.value("connections", json::array())) {
    names.push_back(connection.value("name", ""));
  }
  return names;
}

namespace {

// The server's JetStream state (/jsz), or null when it does not answer.
json jetStreamState(const NatsServer& server) {
  httplib::Client monitor("127.0.0.1", server.monitoringPort());
  monitor.set_connection_timeout(5);
  monitor.set_read_timeout(5);
  httplib::Result result = monitor.Get("/jsz");
  if (!result || result->status != 200) return nullptr;
  json state = json::parse(result->body, nullptr, false);
  return state.is_object() ? state : nullptr;
}

// Whether `state` is that of the leader of a JetStream cluster whose every other member (of
// `members`) has joined its group and is known to it: only then can it place a stream in that
// many copies. A leader is elected by a majority, before the last member has joined.
bool leadsAllMembers(const json& state, size_t members) {
  if (!state.is_object()) return false;
  json meta = state.value("meta_cluster", json::object());
  json replicas = meta.value("replicas", json::array());
  if (meta.value("leader", "").empty() || replicas.size() + 1 != members) return false;
  return std::none_of(replicas.begin(), replicas.end(), [](const json& peer) {
    return peer.value("offline", false) ||
           peer.value("name", "").starts_with("Server name unknown");
  });
}

// Whether `state` shows a JetStream group sized for fewer than `members`. A new leader sizes its
// group by the members it has heard from, and grows it as the others answer; members that start
// together under load can settle on the smaller group, one member never added (nats-server
// 2.10). Only a fresh start mends that.
bool sizedForFewer(const json& state, size_t members) {
  if (!state.is_object()) return false;
  int size = state.value("meta_cluster", json::object()).value("cluster_size", 0);
  return size > 0 && static_cast<size_t>(size) < members;
}

enum class Formation { Formed, SizedForFewer };

// Waits until the members, routed to each other, elected a JetStream leader that every member
// joined (at most 30 s), or their group turns out sized for fewer.
Result<Formation> waitUntilFormed(const std::vector<NatsServer>& members) {
  TRY(waitForRoute(members[0], members[2]));
  TRY(waitForRoute(members[1], members[2]));
  TRY(waitForRoute(members[2], members[0]));
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + 30s;
  // Since when a member shows a smaller group (none: max), which is normal for a moment.
  auto fewerSince = Clock::time_point::max();
  std::string seen;  // each member's view of the cluster, for a report
  while (Clock::now() < deadline) {
    seen.clear();
    bool fewer = false;
    for (const NatsServer& member : members) {
      json state = jetStreamState(member);
      if (leadsAllMembers(state, members.size())) return Formation::Formed;
      fewer = fewer || sizedForFewer(state, members.size());
      seen += "\n" + member.name() + ": " +
              (state.is_object() ? state.value("meta_cluster", json()).dump() : "no answer");
    }
    if (!fewer) {
      fewerSince = Clock::time_point::max();
    } else if (fewerSince == Clock::time_point::max()) {
      fewerSince = Clock::now();
    } else if (Clock::now() - fewerSince > 3s) {
      return Formation::SizedForFewer;
    }
    std::this_thread::sleep_for(100ms);
  }
  return fail(
      "the JetStream cluster did not have every member joined to its leader within 30 s;"
      " each member's view:" +
      seen);
}

// Three members on fresh ports and stores, every one naming all three routes before it starts,
// as a JetStream cluster wants.
Result<std::vector<NatsServer>> startMembers() {
  constexpr int kMembers = 3;
  std::vector<int> ports;
  std::vector<std::string> routes;
  for (int i = 0; i < kMembers; ++i) {
    ports.push_back(TRY_VALUE(freeLoopbackPort()));
    routes.push_back("nats-route://127.0.0.1:" + std::to_string(ports.back()));
  }
  std::vector<NatsServer> members;
  for (int i = 0; i < kMembers; ++i) {
    members.push_back(TRY_VALUE(NatsServer::start(
        {.cluster = true, .routes = routes, .clusterPort = ports[i], .jetStream = true})));
  }
  return members;
}

}  // namespace

Result<std::vector<NatsServer>> startJetStreamCluster() {
  constexpr int kAttempts = 4;
  for (int attempt = 1;; ++attempt) {
    std::vector<NatsServer> members = TRY_VALUE(startMembers());
    if (TRY_VALUE(waitUntilFormed(members)) == Formation::Formed) return members;
    if (attempt == kAttempts) {
      return fail("the JetStream cluster formed a group of fewer than its 3 members, " +
                  std::to_string(kAttempts) + " times");
    }
    std::fprintf(stderr,
                 "the JetStream cluster formed a group of fewer than its 3 members; "
                 "starting it afresh\n");
  }
}

Result<void> restartJetStreamCluster(std::vector<NatsServer>& members) {
  for (NatsServer& member : members) TRY(member.restart());
  // The members recover the group they formed at their first start.
  if (TRY_VALUE(waitUntilFormed(members)) == Formation::SizedForFewer) {
    return fail("the restarted JetStream cluster's group is sized for fewer than its members");
  }
  return {};
}

std::string clusterUrls(const std::vector<NatsServer>& members) {
  std::string urls;
  for (const NatsServer& member : members) urls += (urls.empty() ? "" : ",") + member.url();
  return urls;
}

devplatform::store::ServerVersion installedServerVersion() {
  Result<std::string> text = natsServerVersion();
  devplatform::store::ServerVersion version;
  if (!text ||
      std::sscanf(text->c_str(), "%d.%d.%d", &version.major, &version.minor, &version.patch) != 3) {
    ADD_FAILURE() << "the version of nats-server: " << (text ? *text : text.error().message);
  }
  return version;
}

std::string clusteredBucketsRefusedHere() {
  devplatform::store::ServerVersion version = installedServerVersion();
  if (version >= devplatform::store::kClusteredBucketsSince) return "";
  return "nats-server " + version.text() + " is older than " +
         devplatform::store::kClusteredBucketsSince.text() +
         ", on which the platform refuses buckets in several copies (the cluster tests run where "
         "nats-server 2.10 is, such as Debian 13)";
}

}  // namespace tavori::rig
