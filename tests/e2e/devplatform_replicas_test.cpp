// Replicas of the local platform sharing one catalog in a JetStream key-value bucket: many
// clients at once (and several requests at once within a replica), each request answered once,
// nothing acknowledged lost when a replica is killed or a server of the cluster stops, and a bucket
// seeded once however many start, by a seeder that writes nothing more once it has lost its claim.

#include <gtest/gtest.h>
#include <nats/nats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base64.h"
#include "dev_platform.h"
#include "local_platform_rig.h"
#include "monitored_servers.h"
#include "nats_server.h"
#include "or_throw.h"
#include "temp_files.h"

namespace tavori::rig {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kClients = 8;
constexpr int kOpsPerClient = 25;  // 200 changes in all
constexpr int64_t kRequestTimeoutMs = 5000;
constexpr const char* kSubject = "tavori.temporal/starter";
// In the shipped catalog's order.
const std::vector<std::string> kSeededSecrets = {"registry-token", "kubeconfig", "postgres-admin"};

std::string requestPayload(const std::string& command, const std::string& subcommand,
                           const json& flags) {
  return json{{"workflow_id", "cli_request"},
              {"slack_user", ""},
              {"input",
               {{"command", command},
                {"subcommand", subcommand},
                {"flags", flags},
                {"version", "test"},
                {"version_hash", "test"},
                {"auth_token", localToken("tavori")}}}}
      .dump();
}

struct Answer {
  bool answered = false;  // false: no reply within the limit, or no connection
  bool success = false;
  std::string error;  // the reply's, or why there is none
  json response;
};

// One request on `connection`.
Answer askOn(natsConnection* connection, const std::string& command, const std::string& subcommand,
             const json& flags = json::object()) {
  std::string payload = requestPayload(command, subcommand, flags);
  natsMsg* reply = nullptr;
  natsStatus status = natsConnection_Request(&reply, connection, kSubject, payload.data(),
                                             static_cast<int>(payload.size()), kRequestTimeoutMs);
  if (status != NATS_OK) return {.error = natsStatus_GetText(status)};
  json message = json::parse(std::string(natsMsg_GetData(reply), natsMsg_GetDataLength(reply)),
                             nullptr, false);
  natsMsg_Destroy(reply);
  Answer answer{.answered = true};
  answer.success = message.value("success", false);
  answer.error = message.value("error", "");
  answer.response = message.value("response", json());
  return answer;
}

// One request on a connection of its own, as tavori-cli makes it, to the servers `urls`.
Answer ask(const std::string& urls, const std::string& command, const std::string& subcommand,
           const json& flags = json::object()) {
  Result<Connection> connection = connectAs(urls, "client.creds");
  if (!connection) return {.error = connection.error().message};
  return askOn(connection->get(), command, subcommand, flags);
}

// The names a list answers with: a list of names, or rows with a "name" column.
std::vector<std::string> listed(const std::string& urls, const std::string& what) {
  Answer answer = ask(urls, what, "list");
  if (!answer.answered || !answer.success) {
    ADD_FAILURE() << what << " list: " << answer.error;
    return {};
  }
  std::vector<std::string> names;
  for (const json& item : answer.response.at("response")) {
    names.push_back(item.is_string() ? item.get<std::string>()
                                     : item.at("name").get<std::string>());
  }
  return names;
}

struct Change {
  std::string what;  // "secret" or "policy"
  bool create = true;
  std::string name;
};

json flagsOf(const Change& change) {
  if (change.what == "secret") {
    return {{"secret-name", change.name}, {"secret-value", "v"}};
  }
  return {{"policy-name", change.name},
          {"workflow-ids", ""},
          {"action-ids", ""},
          {"allowed-entity", "ann@example.com"}};
}

// What a client learnt of one item: present, absent, or not known (a request without an answer,
// or refused for a reason that says nothing of the item).
enum class Known { Present, Absent, Unknown };

// Many clients changing secrets and policies at once. Each client owns its items and creates and
// deletes them in turn; every client also tries to create the same few "shared-N" secrets, which
// only one may.
class Load {
 public:
  explicit Load(std::string urls) : urls_(std::move(urls)) {}

  void start() {
    for (int client = 0; client < kClients; ++client) {
      threads_.emplace_back([this, client] { run(client); });
    }
  }
  void finish() {
    for (std::thread& thread : threads_) thread.join();
  }
  int done() const { return done_; }

  // Every item's state by what its client was told, latest answer last.
  const std::map<std::string, Known>& known() const { return known_; }
  // What the clients were told of `key` ("secret NAME"), answer by answer.
  std::string told(const std::string& key) const {
    auto found = told_.find(key);
    return found == told_.end() ? "" : found->second;
  }
  int unanswered() const { return unanswered_; }
  std::vector<std::string> refusals() const { return refusals_; }
  std::map<std::string, int> sharedCreated() const { return sharedCreated_; }

 private:
  static std::vector<Change> plan(int client) {
    std::vector<Change> changes;
    std::string tag = std::to_string(client) + "-";
    for (int i = 0; std::ssize(changes) < kOpsPerClient; ++i) {
      changes.push_back({"secret", true, "s" + tag + std::to_string(i)});
      changes.push_back({"policy", true, "p" + tag + std::to_string(i)});
      if (i % 3 == 2) {
        changes.push_back({"secret", false, "s" + tag + std::to_string(i - 1)});
        changes.push_back({"policy", false, "p" + tag + std::to_string(i - 2)});
      }
      if (i < 3) changes.push_back({"secret", true, "shared-" + std::to_string(i)});
    }
    changes.resize(kOpsPerClient);
    return changes;
  }

  void run(int client) {
    for (const Change& change : plan(client)) {
      Answer answer = ask(urls_, change.what, change.create ? "create" : "delete", flagsOf(change));
      record(change, answer);
      ++done_;
    }
  }

  void record(const Change& change, const Answer& answer) {
    std::lock_guard lock(mutex_);
    std::string key = change.what + " " + change.name;
    const std::string quoted = "\"" + change.name + "\"";
    bool shared = change.name.starts_with("shared-");
    told_[key] += std::string(told_[key].empty() ? "" : ", ") +
                  (change.create ? "create: " : "delete: ") +
                  (answer.answered ? (answer.success ? "done" : answer.error) : "no answer");
    Known now = Known::Unknown;
    if (!answer.answered) {
      ++unanswered_;
      // The replica may still be storing a create (it waits for the store longer than this
      // client waited for it): once the item is deleted, it can land at any time.
      if (change.create) createsUnanswered_.insert(key);
    } else if (answer.success) {
      now = change.create ? Known::Present : Known::Absent;
      if (shared) ++sharedCreated_[change.name];
    } else if (answer.error == change.what + " " + quoted + " already exists") {
      now = Known::Present;
    } else if (answer.error == change.what + " " + quoted + " not found") {
      now = Known::Absent;
    } else {
      refusals_.push_back(key + ": " + answer.error);
    }
    // Another client's answer on a shared item may come in any order: once one said it exists,
    // it does (nobody deletes them).
    if (shared && known_[key] == Known::Present) return;
    if (now == Known::Absent && createsUnanswered_.contains(key)) now = Known::Unknown;
    known_[key] = now;
  }

  std::string urls_;
  std::vector<std::thread> threads_;
  std::atomic<int> done_{0};
  std::mutex mutex_;
  std::map<std::string, Known> known_;
  std::set<std::string> createsUnanswered_;  // items a create of which went unanswered
  std::map<std::string, std::string> told_;  // each item's answers, in order, for a report
  int unanswered_ = 0;
  std::vector<std::string> refusals_;
  std::map<std::string, int> sharedCreated_;
};

// Waits (at most 30 s) until a request through `urls` is answered: a cluster that lost a server
// elects new leaders first.
void waitUntilAnswered(const std::string& urls) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  Answer answer;
  while (!(answer = ask(urls, "secret", "list")).success &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(answer.success) << "no answer within 30 s: " << answer.error;
}

// Every item the clients were told is there is listed exactly once, every item they were told is
// gone is not, and no item is listed twice.
void expectListsAgree(const Load& load, const std::string& urls) {
  std::map<std::string, int> counts;
  for (const char* what : {"secret", "policy"}) {
    for (const std::string& name : listed(urls, what)) ++counts[std::string(what) + " " + name];
  }
  for (const auto& [key, count] : counts) EXPECT_EQ(count, 1) << key << " is listed twice";
  for (const auto& [key, known] : load.known()) {
    if (known == Known::Present) {
      EXPECT_EQ(counts[key], 1) << key << " was acknowledged, is lost (" << load.told(key) << ")";
    } else if (known == Known::Absent) {
      EXPECT_EQ(counts[key], 0) << key << " was deleted, is back (" << load.told(key) << ")";
    }
  }
}

// How many keys the bucket "catalog" holds, deleted ones included, as its stream tells
// (-1: it could not be asked).
int keysInBucket(const NatsServer& server) {
  Result<Connection> client = connectAs(server.url(), "client.creds");
  if (!client) return -1;
  jsCtx* js = nullptr;
  jsStreamInfo* info = nullptr;
  int keys = -1;
  if (natsConnection_JetStream(&js, client->get(), nullptr) == NATS_OK &&
      js_GetStreamInfo(&info, js, "KV_catalog", nullptr, nullptr) == NATS_OK) {
    keys = static_cast<int>(info->State.NumSubjects);
  }
  jsStreamInfo_Destroy(info);
  jsCtx_Destroy(js);
  return keys;
}

// Answers every request it gets many times over, with the error of a cluster that cannot answer
// now: the asker gives up at the first, and the others keep arriving after it did.
void answerManyTimes(natsConnection* connection, natsSubscription*, natsMsg* request, void*) {
  constexpr int kCopies = 50;
  const char* unavailable =
      R"({"type":"io.nats.jetstream.api.v1.stream_msg_get_response","error":{"code":503,)"
      R"("err_code":10008,"description":"JetStream system temporarily unavailable"}})";
  if (const char* reply = natsMsg_GetReply(request)) {
    for (int i = 0; i < kCopies; ++i) natsConnection_PublishString(connection, reply, unavailable);
  }
  natsMsg_Destroy(request);
}

class ReplicasTest : public ::testing::Test {
 protected:
  Command replicaCommand(const std::string& urls, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--local", "--kv", "catalog"};
    args.insert(args.end(), extra.begin(), extra.end());
    Command command = localPlatformCommand(urls, args);
    command.env.insert(replicaEnv_.begin(), replicaEnv_.end());
    return command;
  }
  std::filesystem::path nextLog() {
    return logs_.path() / ("replica-" + std::to_string(++started_) + ".log");
  }

  // A replica on `urls` keeping the shipped catalog in the bucket "catalog".
  Process startReplica(const std::string& urls, const std::vector<std::string>& extra = {}) {
    return orThrow(startUntilReady(replicaCommand(urls, extra), nextLog()));
  }

  // Replicas started at once, then each waited for.
  std::vector<Process> startReplicas(const std::string& urls, int count,
                                     const std::vector<std::string>& extra = {}) {
    std::vector<std::pair<Process, std::filesystem::path>> starting;
    for (int i = 0; i < count; ++i) {
      std::filesystem::path log = nextLog();
      starting.emplace_back(orThrow(startDevPlatform(replicaCommand(urls, extra), log)), log);
    }
    std::vector<Process> replicas;
    for (auto& [process, log] : starting) {
      orThrow(waitUntilReady(process, log));
      replicas.push_back(std::move(process));
    }
    return replicas;
  }

  // A failure shows what the replicas said.
  void TearDown() override {
    if (!HasFailure()) return;
    for (int i = 1; i <= started_; ++i) {
      std::filesystem::path log = logs_.path() / ("replica-" + std::to_string(i) + ".log");
      std::cerr << log.filename().string() << ":\n" << readFile(log).value_or("") << "\n";
    }
  }

  // A catalog of `count` secrets, "seeded-0" on, in the organization "tavori".
  std::filesystem::path secretsCatalog(int count) {
    json secrets = json::array();
    for (int i = 0; i < count; ++i) secrets.push_back({{"name", "seeded-" + std::to_string(i)}});
    std::filesystem::path catalog = logs_.path() / "catalog.json";
    std::ofstream(catalog) << json{{"organizations", {{"tavori", {{"secrets", secrets}}}}}}.dump();
    return catalog;
  }

  // A catalog of `count` action stores, "st-0" on, each providing the action "a", in the
  // organization "tavori".
  std::filesystem::path storesCatalog(int count) {
    json stores = json::array();
    for (int i = 0; i < count; ++i) {
      stores.push_back({{"name", "st-" + std::to_string(i)}, {"actions", {"a"}}});
    }
    std::filesystem::path catalog = logs_.path() / "stores.json";
    std::ofstream(catalog)
        << json{{"organizations", {{"tavori", {{"action_stores", stores}}}}}}.dump();
    return catalog;
  }

  TempDir logs_;
  int started_ = 0;
  Environment replicaEnv_;  // added to each replica's environment
};

TEST_F(ReplicasTest, ABucketThatCannotBeOpenedIsToldAtOnceWithWhatToDo) {
  struct Case {
    bool jetStream;  // without it, one that asks no sign-in: nothing there answers JetStream
    std::string replicas;
    std::string told;
  };
  const Case cases[] = {
      {false, "1",
       "opening the bucket catalog: the NATS server has no JetStream: start it with -js"},
      // A server too old for a bucket in several copies refuses it first, as fast and as clearly.
      {true, "3",
       clusteredBucketsRefusedHere().empty()
           ? "opening the bucket catalog: 3 replicas of the bucket need a cluster of at least 3 "
             "JetStream servers; this one has 1"
           : "--kv-replicas 3 needs nats-server 2.10.0 or later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("JetStream " + std::to_string(c.jetStream) + ", replicas " + c.replicas);
    NatsServer server =
        orThrow(NatsServer::start({.operatorMode = c.jetStream, .jetStream = c.jetStream}));
    // Well short of the 20 s that a cluster still forming is waited for.
    ProcessResult result =
        orThrow(runProcess(replicaCommand(server.url(), {"--kv-replicas", c.replicas}), 10s));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
  }
}

TEST_F(ReplicasTest, AnswersArrivingAfterAReadGaveUpLeaveTheReplicaAlive) {
  NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
  Process replica = startReplica(server.url(), {"--workers", "4"});
  {
    // Beside the store, a second answerer of every read of a key's entry.
    Result<Connection> answerer = connectAs(server.url(), "client.creds");
    ASSERT_TRUE(answerer) << answerer.error().message;
    natsSubscription* flood = nullptr;
    ASSERT_EQ(natsConnection_Subscribe(&flood, answerer->get(), "$JS.API.STREAM.MSG.GET.KV_catalog",
                                       answerManyTimes, nullptr),
              NATS_OK);
    ASSERT_EQ(natsConnection_FlushTimeout(answerer->get(), 5000), NATS_OK);
    std::vector<std::thread> clients;
    auto until = std::chrono::steady_clock::now() + 10s;
    for (int i = 0; i < 4; ++i) {
      clients.emplace_back([&] {
        while (std::chrono::steady_clock::now() < until) {
          ask(server.url(), "secret", "list");
        }
      });
    }
    for (std::thread& client : clients) client.join();
    // Closed first: no request is then being handed to the subscription as it goes.
    answerer->reset();
    natsSubscription_Destroy(flood);
  }
  ASSERT_EQ(replica.wait(0ms), std::nullopt) << "the replica died";
  waitUntilAnswered(server.url());
}

TEST_F(ReplicasTest, TwoReplicasUnderLoadLoseNothingAndListTheSame) {
  NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
  // Each answering four requests at once: eight changes race for the store.
  std::vector<Process> replicas = startReplicas(server.url(), 2, {"--workers", "4"});

  Load load(server.url());
  load.start();
  // A seeded secret deleted meanwhile stays deleted when the replicas restart below.
  Answer deleted = ask(server.url(), "secret", "delete", {{"secret-name", "kubeconfig"}});
  load.finish();
  ASSERT_TRUE(deleted.success) << deleted.error;

  EXPECT_EQ(load.unanswered(), 0);
  EXPECT_EQ(load.refusals(), std::vector<std::string>());
  // Of clients racing to create one name, exactly one is told it did.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(load.sharedCreated()["shared-" + std::to_string(i)], 1);
  expectListsAgree(load, server.url());

  // Each request is answered once, by one replica of the queue group.
  Result<Connection> client = connectAs(server.url(), "client.creds");
  ASSERT_TRUE(client) << client.error().message;
  natsSubscription* inbox = nullptr;
  ASSERT_EQ(natsConnection_SubscribeSync(&inbox, client->get(), "_INBOX.replicas-test"), NATS_OK);
  std::string payload = requestPayload("secret", "list", json::object());
  constexpr int kAsked = 20;
  for (int i = 0; i < kAsked; ++i) {
    ASSERT_EQ(natsConnection_PublishRequest(client->get(), kSubject, "_INBOX.replicas-test",
                                            payload.data(), static_cast<int>(payload.size())),
              NATS_OK);
  }
  int replies = 0;
  for (natsMsg* reply = nullptr;
       natsSubscription_NextMsg(&reply, inbox, replies < kAsked ? 5000 : 500) == NATS_OK;) {
    ++replies;
    natsMsg_Destroy(reply);
  }
  natsSubscription_Destroy(inbox);
  EXPECT_EQ(replies, kAsked);

  // Each replica alone lists what both did; a restart seeds nothing again.
  std::vector<std::string> secrets = listed(server.url(), "secret");
  EXPECT_EQ(std::count(secrets.begin(), secrets.end(), "kubeconfig"), 0);
  replicas[0].stop();
  EXPECT_EQ(listed(server.url(), "secret"), secrets);
  replicas[0] = startReplica(server.url());
  replicas[1].stop();
  EXPECT_EQ(listed(server.url(), "secret"), secrets);
  expectListsAgree(load, server.url());
}

// The flags of `workflow upload` for a workflow named `name` whose one step uses `action`.
json uploadFlags(const std::string& name, const std::string& action) {
  std::string file = json{{"steps", {{{"name", "s"}, {"action", action}}}}}.dump();
  return {{"workflow-file", base64Encode(file)}, {"workflow-name", name}};
}

TEST_F(ReplicasTest, AStoreInUseIsNeverDeletedByARequestRacingItsUse) {
  // Each trial sends a workflow that uses one store and that store's deletion at the same
  // moment: one process refuses one of the two, and so must replicas racing on their workers.
  constexpr int kTrials = 150;
  for (int replicaCount : {1, 2}) {
    SCOPED_TRACE(std::to_string(replicaCount) + " replicas");
    NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
    std::vector<Process> replicas = startReplicas(
        server.url(), replicaCount, {"--workers", "4", "--data", storesCatalog(kTrials).string()});
    Result<Connection> uploader = connectAs(server.url(), "client.creds");
    Result<Connection> deleter = connectAs(server.url(), "client.creds");
    ASSERT_TRUE(uploader && deleter);

    int bothCarriedOut = 0;
    for (int i = 0; i < kTrials; ++i) {
      std::string store = "st-" + std::to_string(i);
      std::string workflow = "w-" + std::to_string(i);
      std::latch go(2);
      Answer upload;
      std::thread uploading([&] {
        go.arrive_and_wait();
        upload = askOn(uploader->get(), "workflow", "upload", uploadFlags(workflow, store + "/a"));
      });
      go.arrive_and_wait();
      Answer removal = askOn(deleter->get(), "action-store", "delete", {{"store-name", store}});
      uploading.join();
      ASSERT_TRUE(upload.answered && removal.answered) << upload.error << removal.error;
      if (upload.success && removal.success) ++bothCarriedOut;
      // Any refusal is the rule's, never a failure to store.
      if (!upload.success) {
        EXPECT_EQ(upload.error, "the workflow is not valid: step \"s\" uses the action \"" + store +
                                    "/a\", which no action store of the organization provides");
      }
      if (!removal.success) {
        EXPECT_EQ(removal.error,
                  "action store \"" + store + "\" is used by the workflow " + workflow);
      }
    }
    EXPECT_EQ(bothCarriedOut, 0);
    // No workflow is left using a store that is gone.
    std::vector<std::string> stores = listed(server.url(), "action-store");
    for (const std::string& workflow : listed(server.url(), "workflow")) {
      std::string store = "st-" + workflow.substr(2);
      EXPECT_EQ(std::count(stores.begin(), stores.end(), store), 1)
          << workflow << " uses " << store;
    }
  }
}

TEST_F(ReplicasTest, AStalledReplicaDropsTheRequestsItsClientsGaveUpOn) {
  const std::string secretValue = "stalled-secret-value";
  NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
  // Clients are taken to wait 2 s here, not 40. One replica, so that every request sent while it
  // stands still is queued for it; two workers, each with a queue of its own.
  replicaEnv_ = {{"TAVORI_DEVPLATFORM_CLIENT_WAIT", "2"}};
  Process stalled = startReplica(server.url(), {"--workers", "2"});
  std::filesystem::path stalledLog = logs_.path() / "replica-1.log";

  ASSERT_EQ(::kill(stalled.pid(), SIGSTOP), 0);
  auto stoppedAt = std::chrono::steady_clock::now();
  Result<Connection> client = connectAs(server.url(), "client.creds");
  ASSERT_TRUE(client) << client.error().message;
  natsSubscription* rawInbox = nullptr;
  ASSERT_EQ(natsConnection_SubscribeSync(&rawInbox, client->get(), "_INBOX.stall.*"), NATS_OK);
  std::unique_ptr<natsSubscription, decltype(&natsSubscription_Destroy)> inbox(
      rawInbox, &natsSubscription_Destroy);
  constexpr int kCreates = 20;
  for (int i = 0; i < kCreates; ++i) {
    std::string payload = requestPayload(
        "secret", "create",
        {{"secret-name", "late-" + std::to_string(i)}, {"secret-value", secretValue}});
    ASSERT_EQ(natsConnection_PublishRequest(client->get(), kSubject,
                                            ("_INBOX.stall." + std::to_string(i)).c_str(),
                                            payload.data(), static_cast<int>(payload.size())),
              NATS_OK);
  }
  ASSERT_EQ(natsConnection_FlushTimeout(client->get(), 5000), NATS_OK);

  // It stands still for longer than a client waits, then goes on: it drops each of those
  // requests, with a line that names it and none of its values.
  std::this_thread::sleep_until(stoppedAt + 4s);
  ASSERT_EQ(::kill(stalled.pid(), SIGCONT), 0);
  const std::string dropLine =
      "tavori-devplatform: dropped a request on tavori.temporal/starter (secret create): it was "
      "queued during a stall of ";
  auto dropped = [&] {
    std::string log = readFile(stalledLog).value_or("");
    int count = 0;
    for (size_t at = log.find(dropLine); at != std::string::npos; at = log.find(dropLine, at + 1)) {
      ++count;
    }
    return count;
  };
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (dropped() < kCreates && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  std::string log = readFile(stalledLog).value_or("");
  EXPECT_EQ(dropped(), kCreates) << log;
  EXPECT_EQ(log.find(secretValue), std::string::npos) << log;

  // None of them is carried out, late or not: no reply comes, no secret is made.
  natsMsg* late = nullptr;
  EXPECT_EQ(natsSubscription_NextMsg(&late, inbox.get(), 500), NATS_TIMEOUT);
  natsMsg_Destroy(late);
  std::vector<std::string> secrets = listed(server.url(), "secret");
  for (int i = 0; i < kCreates; ++i) {
    EXPECT_EQ(std::count(secrets.begin(), secrets.end(), "late-" + std::to_string(i)), 0) << i;
  }
  // What comes after the stall is answered.
  Answer after =
      ask(server.url(), "secret", "create", {{"secret-name", "after"}, {"secret-value", "v"}});
  EXPECT_TRUE(after.success) << after.error;
}

TEST_F(ReplicasTest, ReplicasStartingTogetherSeedTheBucketOnce) {
  NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
  std::vector<Process> replicas = startReplicas(server.url(), 3);
  std::vector<std::string> secrets = listed(server.url(), "secret");
  EXPECT_EQ(secrets, kSeededSecrets);
  // The order of a list is the order of creation, as the file store keeps it.
  ASSERT_TRUE(
      ask(server.url(), "secret", "create", {{"secret-name", "a"}, {"secret-value", "v"}}).success);
  ASSERT_TRUE(ask(server.url(), "secret", "delete", {{"secret-name", "postgres-admin"}}).success);
  ASSERT_TRUE(ask(server.url(), "secret", "create",
                  {{"secret-name", "postgres-admin"}, {"secret-value", "v"}})
                  .success);
  EXPECT_EQ(listed(server.url(), "secret"),
            (std::vector<std::string>{"registry-token", "kubeconfig", "a", "postgres-admin"}));
  std::vector<std::string> workflows = listed(server.url(), "workflow");
  EXPECT_EQ(workflows.size(), 3U);

  // A deleted item's key is gone from the bucket, not kept for every read to fetch.
  int keys = keysInBucket(server);
  ASSERT_GT(keys, 0);
  ASSERT_TRUE(
      ask(server.url(), "secret", "create", {{"secret-name", "b"}, {"secret-value", "v"}}).success);
  EXPECT_EQ(keysInBucket(server), keys + 1);
  ASSERT_TRUE(ask(server.url(), "secret", "delete", {{"secret-name", "b"}}).success);
  EXPECT_EQ(keysInBucket(server), keys);
  EXPECT_EQ(listed(server.url(), "secret"),
            (std::vector<std::string>{"registry-token", "kubeconfig", "a", "postgres-admin"}));
}

TEST_F(ReplicasTest, AKilledReplicaLosesNothingAcknowledgedAndTheOtherAnswers) {
  NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
  std::vector<Process> replicas = startReplicas(server.url(), 2);

  Load load(server.url());
  load.start();
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (load.done() < kClients * kOpsPerClient / 3 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(::kill(replicas[0].pid(), SIGKILL), 0);
  EXPECT_EQ(replicas[0].wait(10s), 128 + SIGKILL);
  load.finish();

  waitUntilAnswered(server.url());
  expectListsAgree(load, server.url());
  // After the kill, the other replica answers everything.
  for (int i = 0; i < 10; ++i) {
    Answer answer = ask(server.url(), "secret", "create",
                        {{"secret-name", "after-" + std::to_string(i)}, {"secret-value", "v"}});
    EXPECT_TRUE(answer.answered && answer.success) << answer.error;
  }
  std::vector<std::string> secrets = listed(server.url(), "secret");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(std::count(secrets.begin(), secrets.end(), "after-" + std::to_string(i)), 1);
  }
}

TEST_F(ReplicasTest, AClusterLosingAServerLosesNothingAcknowledged) {
  if (std::string why = clusteredBucketsRefusedHere(); !why.empty()) GTEST_SKIP() << why;
  std::vector<NatsServer> cluster = orThrow(startJetStreamCluster());
  NatsServer* servers[] = {&cluster[0], &cluster[1], &cluster[2]};
  std::string urls = cluster[0].url() + "," + cluster[1].url() + "," + cluster[2].url();
  std::vector<Process> replicas = startReplicas(urls, 2, {"--kv-replicas", "3"});

  Load load(urls);
  load.start();
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (load.done() < kClients * kOpsPerClient / 3 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  // The server a replica is connected to stops: that replica must move to another.
  NatsServer* stopped = servers[0];
  for (NatsServer* server : servers) {
    std::vector<std::string> names = connectionNames(*server);
    if (std::count(names.begin(), names.end(), "tavori-devplatform") > 0) stopped = server;
  }
  stopped->stop();
  load.finish();

  std::string remaining;
  for (NatsServer* server : servers) {
    if (server != stopped) remaining += (remaining.empty() ? "" : ",") + server->url();
  }
  waitUntilAnswered(remaining);
  // Most changes were answered, so the lists are checked against most of them.
  EXPECT_LT(load.unanswered(), kClients * kOpsPerClient / 4);
  expectListsAgree(load, remaining);
  for (int i = 0; i < 10; ++i) {
    Answer answer =
        ask(remaining, "policy", "create", flagsOf({"policy", true, "after-" + std::to_string(i)}));
    EXPECT_TRUE(answer.answered && answer.success) << answer.error;
  }
}

TEST_F(ReplicasTest, ReplicasOutliveAClusterWithoutItsMajorityAndAnswerOnceItIsBack) {
  if (std::string why = clusteredBucketsRefusedHere(); !why.empty()) GTEST_SKIP() << why;
  std::vector<NatsServer> cluster = orThrow(startJetStreamCluster());
  std::string urls = cluster[0].url() + "," + cluster[1].url() + "," + cluster[2].url();
  std::vector<Process> replicas = startReplicas(urls, 3, {"--kv-replicas", "3"});
  ASSERT_TRUE(ask(urls, "secret", "list").success);

  // Two servers of three paused: no majority, for longer than the store and the client wait for
  // anything, while clients keep asking through the server left.
  ASSERT_EQ(::kill(cluster[1].pid(), SIGSTOP), 0);
  ASSERT_EQ(::kill(cluster[2].pid(), SIGSTOP), 0);
  auto resumed = std::chrono::steady_clock::now() + 45s;
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([&] {
      while (std::chrono::steady_clock::now() < resumed) ask(cluster[0].url(), "secret", "list");
    });
  }
  for (std::thread& client : clients) client.join();
  ASSERT_EQ(::kill(cluster[1].pid(), SIGCONT), 0);
  ASSERT_EQ(::kill(cluster[2].pid(), SIGCONT), 0);

  for (Process& replica : replicas) ASSERT_EQ(replica.wait(0ms), std::nullopt) << "a replica died";
  waitUntilAnswered(urls);
  for (int i = 0; i < 10; ++i) {
    Answer answer = ask(urls, "secret", "create",
                        {{"secret-name", "after-" + std::to_string(i)}, {"secret-value", "v"}});
    EXPECT_TRUE(answer.answered && answer.success) << answer.error;
  }
  for (Process& replica : replicas) EXPECT_EQ(replica.wait(0ms), std::nullopt) << "a replica died";
}

TEST_F(ReplicasTest, ASeederThatLostItsClaimWritesNothingMore) {
  // A catalog long enough to be caught in the middle of its seeding.
  constexpr int kSecrets = 3000;
  std::filesystem::path catalog = secretsCatalog(kSecrets);
  const std::string last = "seeded-" + std::to_string(kSecrets - 1);

  NatsServer server = orThrow(NatsServer::start({.jetStream = true}));
  std::filesystem::path stalledLog = nextLog();
  Process stalled = orThrow(
      startDevPlatform(replicaCommand(server.url(), {"--data", catalog.string()}), stalledLog));
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (keysInBucket(server) < 100 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(::kill(stalled.pid(), SIGSTOP), 0);
  int seededBeforeStall = keysInBucket(server);
  ASSERT_GE(seededBeforeStall, 100);
  ASSERT_LT(seededBeforeStall, kSecrets) << "the seeding ended before it was stalled";

  // Another replica takes the claim over once it stood 30 s, and seeds the rest.
  std::filesystem::path takerLog = nextLog();
  Process taker = orThrow(
      startDevPlatform(replicaCommand(server.url(), {"--data", catalog.string()}), takerLog));
  Result<std::string> ready = taker.readLine(60s);
  ASSERT_TRUE(ready && *ready == "ready") << readFile(takerLog).value_or("");
  // An item the stalled seeder had yet to write is deleted; then that seeder wakes.
  Answer deleted = ask(server.url(), "secret", "delete", {{"secret-name", last}});
  ASSERT_TRUE(deleted.success) << deleted.error;
  ASSERT_EQ(::kill(stalled.pid(), SIGCONT), 0);
  // It sees that it lost its claim, and joins the other once the bucket is seeded.
  ready = stalled.readLine(30s);

  // Every seeded secret but the deleted one, once, in the catalog's order, by either replica.
  std::vector<std::string> expected;
  for (int i = 0; i < kSecrets - 1; ++i) expected.push_back("seeded-" + std::to_string(i));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(listed(server.url(), "secret"), expected);
  EXPECT_EQ(keysInBucket(server), kSecrets);  // the seed key and every secret but one
  EXPECT_TRUE(ready && *ready == "ready") << readFile(stalledLog).value_or("");
  EXPECT_EQ(stalled.wait(0ms), std::nullopt);
}

}  // namespace
}  // namespace tavori::rig
