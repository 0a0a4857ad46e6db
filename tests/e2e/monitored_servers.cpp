#include "monitored_servers.h"

#include <gtest/gtest.h>
#include <httplib.h>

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

Result<void> waitForJetStreamLeader(const NatsServer& server) {
  httplib::Client monitor("127.0.0.1", server.monitoringPort());
  monitor.set_connection_timeout(5);
  monitor.set_read_timeout(5);
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    httplib::Result result = monitor.Get("/jsz");
    if (result && result->status == 200) {
      json state = json::parse(result->body, nullptr, false);
      if (state.is_object() &&
          !state.value("meta_cluster", json::object()).value("leader", "").empty()) {
        return {};
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  return fail("JetStream elected no leader within 30 s");
}

namespace {

// Three members routed to each other, with a JetStream leader elected.
Result<void> waitUntilFormed(const std::vector<NatsServer>& members) {
  TRY(waitForRoute(members[0], members[2]));
  TRY(waitForRoute(members[1], members[2]));
  TRY(waitForRoute(members[2], members[0]));
  return waitForJetStreamLeader(members[0]);
}

}  // namespace

Result<std::vector<NatsServer>> startJetStreamCluster() {
  // Every member names all three routes before it starts, as a JetStream cluster wants.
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
  TRY(waitUntilFormed(members));
  return members;
}

Result<void> restartJetStreamCluster(std::vector<NatsServer>& members) {
  for (NatsServer& member : members) TRY(member.restart());
  return waitUntilFormed(members);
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
