// Where a bucket is kept in several copies, and what the replicas promise there. On nats-server
// older than 2.10 the platform refuses such a bucket at its start, naming the server's version;
// from 2.10 on, a cluster of three keeps every acknowledged change when its servers are killed in
// turn, all at once, or two of three for a while, and never tells two clients that each deleted
// the same secret. On every server, replicas under load keep every promise that a history of
// their requests and answers can check (request_history.h).

#include <gtest/gtest.h>
#include <nats/nats.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dev_platform.h"
#include "local_platform_rig.h"
#include "monitored_servers.h"
#include "nats_server.h"
#include "or_throw.h"
#include "request_history.h"
#include "run_cli.h"
#include "store/clustered_buckets.h"
#include "temp_files.h"

namespace tavori::rig {
namespace {

using namespace std::chrono_literals;

constexpr int kClients = 6;
constexpr int kRounds = 6;

// The copies the bucket "catalog" is kept in (0: there is no such bucket).
int bucketCopies(const std::string& urls) {
  Result<Connection> client = connectAs(urls, "client.creds");
  if (!client) return -1;
  jsCtx* js = nullptr;
  jsStreamInfo* info = nullptr;
  int copies = 0;
  if (natsConnection_JetStream(&js, client->get(), nullptr) == NATS_OK &&
      js_GetStreamInfo(&info, js, "KV_catalog", nullptr, nullptr) == NATS_OK) {
    copies = static_cast<int>(info->Config->Replicas);
  }
  jsStreamInfo_Destroy(info);
  jsCtx_Destroy(js);
  return copies;
}

// The name of the server that leads the stream of the bucket "catalog" ("" if none answers).
std::string bucketLeader(const std::string& urls) {
  Result<Connection> client = connectAs(urls, "client.creds");
  if (!client) return "";
  jsCtx* js = nullptr;
  jsStreamInfo* info = nullptr;
  std::string leader;
  if (natsConnection_JetStream(&js, client->get(), nullptr) == NATS_OK &&
      js_GetStreamInfo(&info, js, "KV_catalog", nullptr, nullptr) == NATS_OK &&
      info->Cluster != nullptr && info->Cluster->Leader != nullptr) {
    leader = info->Cluster->Leader;
  }
  jsStreamInfo_Destroy(info);
  jsCtx_Destroy(js);
  return leader;
}

class ClustersTest : public ::testing::Test {
 protected:
  // Replicas started at once on the bucket "catalog", then each waited for.
  std::vector<Process> startReplicas(const std::string& urls, int count,
                                     const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--local", "--kv", "catalog"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::pair<Process, std::filesystem::path>> starting;
    for (int i = 0; i < count; ++i) {
      std::filesystem::path log = nextLog();
      starting.emplace_back(orThrow(startDevPlatform(localPlatformCommand(urls, args), log)), log);
    }
    std::vector<Process> replicas;
    for (auto& [process, log] : starting) {
      orThrow(waitUntilReady(process, log));
      replicas.push_back(std::move(process));
    }
    return replicas;
  }

  // Two replicas of four workers each, on a bucket in three copies.
  std::vector<Process> startClusteredReplicas(const std::string& urls) {
    return startReplicas(urls, 2, {"--kv-replicas", "3", "--workers", "4"});
  }

  std::filesystem::path nextLog() {
    return logs_.path() / ("replica-" + std::to_string(++started_) + ".log");
  }

  // A failure shows what the replicas said.
  void TearDown() override {
    if (!HasFailure()) return;
    for (int i = 1; i <= started_; ++i) {
      std::filesystem::path log = logs_.path() / ("replica-" + std::to_string(i) + ".log");
      std::cerr << log.filename().string() << ":\n" << readFile(log).value_or("") << "\n";
    }
  }

  // Waits until the history's clients have had `count` answers (60 s at most).
  static void waitForAnswers(const RequestHistory& history, int count) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (history.answered() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
  }

  // The environment of a client signed in to the organization "tavori" through `urls`.
  CliEnv clientOf(const std::string& urls) {
    if (!client_) {
      client_.emplace();
      client_->installCreds();
      client_->writeAuthFile(localToken("tavori"));
    }
    return CliEnv(*client_).set("NATS_URL", urls);
  }

  // Waits (60 s at most) until the platform answers a list through `urls` again.
  void waitUntilAnswered(const std::string& urls) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    CliResult list;
    do {
      list = runCli({"secret", "list"}, clientOf(urls));
    } while (list.status != 0 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(list.status, 0) << list.out << list.err;
  }

  // No fault in the history, of which at most `unknownPercent` % of the requests were answered
  // with an error that says nothing of their secret: enough was answered to say something.
  static void expectNoFault(RequestHistory& history, const std::string& urls,
                            int unknownPercent = 25) {
    std::vector<std::string> faults = history.faults(urls);
    EXPECT_EQ(faults, std::vector<std::string>());
    EXPECT_LE(history.unknown() * 100, unknownPercent * static_cast<int>(history.entries().size()));
  }

  TempDir logs_;
  int started_ = 0;
  std::optional<TempHome> client_;
};

TEST_F(ClustersTest, TheServersVersionIsReadFromTheConnection) {
  NatsServer server = orThrow(NatsServer::start());
  Result<Connection> connection = connectAs(server.url(), "devplatform.creds");
  ASSERT_TRUE(connection) << connection.error().message;
  EXPECT_EQ(devplatform::store::connectedServerVersion(connection->get()).text(),
            orThrow(natsServerVersion()));
}

TEST_F(ClustersTest, ABucketInSeveralCopiesIsRefusedOnAServerThatBreaksItsPromises) {
  devplatform::store::ServerVersion version = installedServerVersion();
  if (version >= devplatform::store::kClusteredBucketsSince) {
    GTEST_SKIP() << "nats-server " << version.text() << " keeps a clustered bucket's promises";
  }
  const std::string why =
      "needs nats-server 2.10.0 or later, and this server is " + version.text() +
      ": its clustered JetStream may lose acknowledged changes when the whole cluster restarts, "
      "and may let two changes of one item both succeed. ";
  std::vector<NatsServer> cluster = orThrow(startJetStreamCluster());
  std::string urls = clusterUrls(cluster);

  // Refused before the bucket is made.
  ProcessResult refused = orThrow(
      runProcess(localPlatformCommand(urls, {"--kv", "catalog", "--kv-replicas", "3"}), 30s));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "tavori-devplatform: --kv-replicas 3 " + why +
                             "Use --kv-replicas 1 (one copy, on one JetStream server), or "
                             "nats-server 2.10 or later (Debian 13 ships it)\n");
  EXPECT_EQ(bucketCopies(urls), 0);

  // A bucket of one copy is kept, on a cluster as on one server.
  std::vector<Process> replicas = startReplicas(urls, 2, {});
  EXPECT_EQ(bucketCopies(urls), 1);
  for (Process& replica : replicas) replica.stop();

  // A bucket already in three copies (made by other means) is refused too.
  Result<Connection> connection = connectAs(urls, "devplatform.creds");
  ASSERT_TRUE(connection) << connection.error().message;
  jsCtx* js = nullptr;
  ASSERT_EQ(natsConnection_JetStream(&js, connection->get(), nullptr), NATS_OK);
  kvConfig config;
  kvConfig_Init(&config);
  config.Bucket = "copied";
  config.Replicas = 3;
  kvStore* kv = nullptr;
  EXPECT_EQ(js_CreateKeyValue(&kv, js, &config), NATS_OK);
  kvStore_Destroy(kv);
  jsCtx_Destroy(js);
  refused = orThrow(runProcess(localPlatformCommand(urls, {"--kv", "copied"}), 30s));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "tavori-devplatform: the bucket copied is kept in 3 copies, which " + why +
                             "Use a bucket of one copy, or nats-server 2.10 or later (Debian 13 "
                             "ships it)\n");
}

TEST_F(ClustersTest, ReplicasOnOneServerKeepTheirPromisesUnderLoad) {
  NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
  std::vector<Process> replicas = startReplicas(server.url(), 2, {"--workers", "4"});
  RequestHistory history(server.url(), kClients, kRounds);
  history.start();
  expectNoFault(history, server.url());
  EXPECT_EQ(history.unknown(), 0);
}

TEST_F(ClustersTest, AClusterKilledInTurnAndAllAtOnceLosesNothingAcknowledged) {
  if (std::string why = clusteredBucketsRefusedHere(); !why.empty()) GTEST_SKIP() << why;
  std::vector<NatsServer> cluster = orThrow(startJetStreamCluster());
  std::string urls = clusterUrls(cluster);
  std::vector<Process> replicas = startClusteredReplicas(urls);

  RequestHistory history(urls, kClients, kRounds);
  history.start();
  // Each server killed in turn under load, and started again before the next.
  for (int i = 0; i < 3; ++i) {
    waitForAnswers(history, (i + 1) * 20);
    cluster[i].kill();
    orThrow(cluster[i].restart());
  }
  history.finish();
  // Then all of them at once, and started again: deleted keys' purges must stay purges.
  for (NatsServer& server : cluster) server.kill();
  orThrow(restartJetStreamCluster(cluster));
  waitUntilAnswered(urls);
  expectNoFault(history, urls);
  EXPECT_EQ(bucketCopies(urls), 3);
}

TEST_F(ClustersTest, AClusterThatLosesItsMajorityForAWhileLosesNothingAcknowledged) {
  if (std::string why = clusteredBucketsRefusedHere(); !why.empty()) GTEST_SKIP() << why;
  std::vector<NatsServer> cluster = orThrow(startJetStreamCluster());
  std::string urls = clusterUrls(cluster);
  std::vector<Process> replicas = startClusteredReplicas(urls);

  RequestHistory history(urls, kClients, kRounds);
  history.start();
  waitForAnswers(history, 30);
  cluster[1].kill();
  cluster[2].kill();
  std::this_thread::sleep_for(8s);  // no majority: changes wait, or are refused
  orThrow(cluster[1].restart());
  orThrow(cluster[2].restart());
  history.finish();
  waitUntilAnswered(urls);
  // Requests wait for the majority, then for the store's leaders, and many are refused meanwhile.
  expectNoFault(history, urls, 50);
  for (Process& replica : replicas) EXPECT_EQ(replica.wait(0ms), std::nullopt);
}

TEST_F(ClustersTest, AChangeIsAcknowledgedOnlyOnceTheClusterHasStoredIt) {
  if (std::string why = clusteredBucketsRefusedHere(); !why.empty()) GTEST_SKIP() << why;
  std::vector<NatsServer> cluster = orThrow(startJetStreamCluster());
  std::string urls = clusterUrls(cluster);
  std::vector<Process> replicas = startClusteredReplicas(urls);
  CliEnv env = clientOf(urls);

  // The leader of the bucket's stream alone: it takes a change, and cannot store it. The replica
  // asks again after its wait for an answer (5 s), and the leader recognises the retry.
  std::string leader = bucketLeader(urls);
  ASSERT_NE(leader, "");
  std::vector<NatsServer*> followers;
  for (NatsServer& server : cluster) {
    if (server.name() != leader) followers.push_back(&server);
  }
  ASSERT_EQ(followers.size(), 2u);
  for (NatsServer* follower : followers) follower->kill();
  std::chrono::steady_clock::time_point answered;
  std::thread creating([&] {
    CliResult created = runCli({"secret", "create", "-n", "made-in-the-outage", "-v", "v"}, env);
    answered = std::chrono::steady_clock::now();
    EXPECT_EQ(created.out, "secret made-in-the-outage created\n") << created.err;
  });
  std::this_thread::sleep_for(8s);
  auto majorityBack = std::chrono::steady_clock::now();
  for (NatsServer* follower : followers) orThrow(follower->restart());
  creating.join();
  EXPECT_TRUE(answered > majorityBack) << "acknowledged while the cluster could not store it";
  CliResult list = runCli({"secret", "list"}, env);
  EXPECT_NE(list.out.find("made-in-the-outage"), std::string::npos) << list.out << list.err;
}

TEST_F(ClustersTest, ConcurrentDeletesOfOneSecretOnAClusterDeleteItOnce) {
  if (std::string why = clusteredBucketsRefusedHere(); !why.empty()) GTEST_SKIP() << why;
  constexpr int kRoundsOfDeletes = 40;
  constexpr int kDeleters = 8;
  std::vector<NatsServer> cluster = orThrow(startJetStreamCluster());
  std::string urls = clusterUrls(cluster);
  std::vector<Process> replicas = startClusteredReplicas(urls);

  CliEnv env = clientOf(urls);
  int roundsWithOneDeletion = 0;
  for (int round = 0; round < kRoundsOfDeletes; ++round) {
    std::string name = "raced-" + std::to_string(round);
    CliResult created = runCli({"secret", "create", "-n", name, "-v", "v"}, env);
    ASSERT_EQ(created.out, "secret " + name + " created\n") << created.err;
    std::atomic<int> deleted = 0;
    std::vector<std::thread> deleters;
    for (int i = 0; i < kDeleters; ++i) {
      deleters.emplace_back([&] {
        CliResult run = runCli({"secret", "delete", "-n", name}, env);
        deleted += run.status == 0 && run.out == "secret " + name + " deleted\n";
      });
    }
    for (std::thread& deleter : deleters) deleter.join();
    EXPECT_EQ(deleted.load(), 1) << "round " << round;
    roundsWithOneDeletion += deleted.load() == 1;
  }
  EXPECT_EQ(roundsWithOneDeletion, kRoundsOfDeletes);
}

}  // namespace
}  // namespace tavori::rig
