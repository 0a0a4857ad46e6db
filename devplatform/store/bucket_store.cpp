#include "bucket_store.h"

#include <nats/nats.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "channel/nats_errors.h"
#include "common/retired_subscriptions.h"
#include "encoding/base64.h"

namespace tavori::devplatform::store {

using catalog::Catalog;
using catalog::Organization;
using catalog::organizationJson;
using catalog::parseOrganization;
using common::retireSubscription;

namespace {

using Ordered = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr int64_t kWaitMs = 5000;  // for one answer of the store
// How long a store that does not answer (a cluster electing a new leader) is waited for before
// a request is refused; well within the client's 40 s.
constexpr auto kPatience = std::chrono::seconds(20);
// How long a claim to seed the bucket may stand before another replica takes it over.
constexpr auto kSeedClaimLimit = std::chrono::seconds(30);
constexpr auto kPause = std::chrono::milliseconds(100);
constexpr const char* kSeedKey = "seed";

// The lists of an organization: their member in the data file format, and the member that
// names an item.
struct List {
  const char* member;
  const char* nameMember;
};
constexpr List kLists[] = {{"workflows", "name"}, {"action_stores", "name"}, {"policies", "name"},
                           {"secrets", "name"},   {"integrations", "type"},  {"events", "name"}};

// The status in words, with the library's detail of the last error.
std::string statusText(natsStatus status) {
  std::string text = channel::natsErrorText(status);
  std::string detail = channel::lastErrorShown();
  if (!detail.empty() && text.find(detail) == std::string::npos) text += " (" + detail + ")";
  return text;
}

std::string failure(const char* doing, natsStatus status) {
  return std::string(doing) + ": " + statusText(status);
}

// Worth another try once the store answers again: a cluster without a leader for a moment, a
// connection moving to another server.
bool passing(natsStatus status, jsErrCode code) {
  return status == NATS_TIMEOUT || status == NATS_NO_RESPONDERS ||
         status == NATS_CONNECTION_DISCONNECTED || code == JSClusterNotAvailErr;
}

// The text of the library's last error on this thread: the only place where it gives the
// server's reason for some failures (creating a bucket, say).
std::string lastErrorText() {
  const char* text = nats_GetLastError(nullptr);
  return text != nullptr ? text : "";
}

// What to tell of a failure to open or create the bucket, in words that say what to do; none
// while it may still pass: a cluster's JetStream electing its leaders after a start, or its
// servers still joining it (`forming`: the time to wait for that is not up yet).
std::optional<std::string> openingFailure(natsStatus status, int replicas, bool forming) {
  std::string reason = lastErrorText();
  auto says = [&](const char* words) { return reason.find(words) != std::string::npos; };
  std::string shown = channel::lastErrorShown();
  std::string needed = std::to_string(replicas) +
                       " replicas of the bucket need a cluster of at least " +
                       std::to_string(replicas) + " JetStream servers";
  // Nothing answers JetStream's requests on a server that was started without it.
  if (status == NATS_NO_RESPONDERS) return "the NATS server has no JetStream: start it with -js";
  if (says("jetstream not enabled for account")) {
    return "the NATS account has no JetStream: enable it for the account in the server's "
           "configuration";
  }
  if (says("jetstream not enabled")) return "the NATS server has no JetStream: start it with -js";
  if (says("replicas > 1 not supported in non-clustered mode")) return needed + "; this one has 1";
  bool tooFewServers =
      replicas > 1 && (says("no suitable peers for placement") || says("insufficient resources"));
  bool stillForming = status == NATS_TIMEOUT || status == NATS_CONNECTION_DISCONNECTED ||
                      says("JetStream system temporarily unavailable") || tooFewServers;
  if (stillForming && forming) return std::nullopt;
  if (tooFewServers) return needed + "; this one has fewer (the server says: " + shown + ")";
  // A server without JetStream may also leave its requests unanswered (with accounts from an
  // operator, say).
  if (status == NATS_TIMEOUT) {
    return "JetStream did not answer for " + std::to_string(kPatience.count()) +
           " s: start the NATS server with -js, or most of the cluster's servers";
  }
  return statusText(status);
}

// Calls `attempt` (which returns a status and sets the JetStream error code) until it succeeds,
// fails for good, or `deadline` (by default the store's patience from now) has passed.
template <typename Attempt>
natsStatus patiently(Attempt attempt, jsErrCode& code,
                     Clock::time_point deadline = Clock::now() + kPatience) {
  for (;;) {
    code = static_cast<jsErrCode>(0);
    natsStatus status = attempt(code);
    if (status == NATS_OK || !passing(status, code) || Clock::now() >= deadline) return status;
    std::this_thread::sleep_for(kPause);
  }
}

// Every item of the organization with its key, in the data file format, list by list in the
// lists' order.
std::vector<std::pair<std::string, Ordered>> itemsInOrder(const std::string& organization,
                                                          const Organization& items) {
  std::vector<std::pair<std::string, Ordered>> keyed;
  Ordered document = organizationJson(items);
  for (const List& list : kLists) {
    for (Ordered& item : document[list.member]) {
      std::string name = item[list.nameMember].get<std::string>();
      keyed.emplace_back(keyToken(organization) + "." + list.member + "." + keyToken(name),
                         std::move(item));
    }
  }
  return keyed;
}

std::map<std::string, Ordered> itemsByKey(const std::string& organization,
                                          const Organization& items) {
  std::map<std::string, Ordered> byKey;
  for (auto& [key, item] : itemsInOrder(organization, items)) byKey.emplace(key, std::move(item));
  return byKey;
}

}  // namespace

std::string keyToken(const std::string& text) {
  if (text.empty()) return "=";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string token;
  for (unsigned char byte : text) {
    if (std::isalnum(byte) != 0 || byte == '-' || byte == '_') {
      token.push_back(static_cast<char>(byte));
    } else {
      token += {'=', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return token;
}

namespace {

// The bucket as the JetStream API names its parts. A key-value bucket is a stream, "KV_<name>",
// in which a key's entries are the messages on the key's subject, "$KV.<name>.<key>"; an entry's
// revision is its sequence number in the stream, and the stream's last sequence is the bucket's
// last revision. BucketStore opens and destroys the handles; the parts below share them.
struct Bucket {
  natsConnection* connection = nullptr;
  jsCtx* js = nullptr;    // JetStream on the connection
  kvStore* kv = nullptr;  // the key-value API, for the seed key
  std::string name;

  // The bucket's stream, and the subject of a key in it, as the key-value store names them.
  std::string stream() const { return "KV_" + name; }
  std::string keySubjects() const { return "$KV." + name + "."; }  // a key's: this + the key
};

// The key writer: a change of the catalog is written one key at a time, each write conditional.
// The server stores it only if the key's last revision is the one that the request read (and,
// for a fenced write, the bucket's last revision is the fence); otherwise it refuses it as a
// "wrong last sequence", a conflict. A write whose answer does not come (a cluster electing a
// leader) is sent again with the same message id: the server keeps a message once per id, so a
// write that was stored the first time is not stored twice. A write counts as stored only once
// the server says where: a "duplicate" answer without that (the first attempt still being
// agreed on) is waited out like a missing answer, and a retry refused because the key moved on
// checks whether the key's last entry is its own first attempt. A deletion is a marker entry on
// its key; once it is stored, the marker is purged from the stream, so that deleted keys do not
// pile up for every read to fetch.
class KeyWriter {
 public:
  explicit KeyWriter(const Bucket& bucket) : bucket_(bucket) {}

  // Puts `value` on `key` (or deletes it), if its last revision is still `revision` (0: the key
  // has no entry) and, given a `fence`, nothing else was written to the bucket since the fence's
  // revision; a stored write moves the fence to its own revision.
  Result<WriteOutcome> publish(const std::string& key, const std::string& value, uint64_t revision,
                               bool remove, uint64_t* fence = nullptr) {
    uint64_t storedAt = 0;  // the new entry's revision
    std::string subject = bucket_.keySubjects() + key;
    std::string id = messageId();
    jsErrCode code{};
    int attempts = 0;
    // One patience for the whole write, its check included: the request is answered within it.
    auto deadline = Clock::now() + kPatience;
    natsStatus status = patiently(
        [&](jsErrCode& error) {
          ++attempts;
          natsMsg* message = nullptr;
          natsStatus made = natsMsg_Create(&message, subject.c_str(), nullptr, value.data(),
                                           static_cast<int>(value.size()));
          if (made == NATS_OK && remove) made = natsMsgHeader_Set(message, "KV-Operation", "DEL");
          if (made != NATS_OK) {
            natsMsg_Destroy(message);
            return made;
          }
          jsPubOptions options;
          jsPubOptions_Init(&options);
          options.MaxWait = kWaitMs;
          options.MsgId = id.c_str();
          if (revision == 0) {
            options.ExpectNoMessage = true;
          } else {
            options.ExpectLastSubjectSeq = revision;
          }
          if (fence != nullptr) options.ExpectLastSeq = *fence;
          jsPubAck* ack = nullptr;
          natsStatus published = js_PublishMsg(&ack, bucket_.js, message, &options, &error);
          // A retry that the stream's leader recognises while the first attempt is still being
          // agreed on (a cluster without its majority) is answered "duplicate" with no sequence:
          // nothing is stored yet, so it is waited for as a timeout would be.
          if (published == NATS_OK && ack->Duplicate && ack->Sequence == 0) {
            published = NATS_TIMEOUT;
          }
          if (published == NATS_OK) storedAt = ack->Sequence;
          jsPubAck_Destroy(ack);
          natsMsg_Destroy(message);
          return published;
        },
        code, deadline);
    if (code == JSStreamWrongLastSequenceErr) {
      // A retry finds the revision moved when its own first attempt was stored after all.
      status = attempts > 1 ? revisionIfOwn(subject, id, storedAt, deadline) : NATS_OK;
      if (status == NATS_OK && storedAt == 0) return WriteOutcome::Conflict;
    }
    if (status != NATS_OK) {
      return fail(failure(("writing " + key + " in the bucket " + bucket_.name).c_str(), status));
    }
    if (remove) forget(subject, storedAt);
    if (fence != nullptr) *fence = storedAt;
    return WriteOutcome::Stored;
  }

 private:
  // Sets `revision` to that of the last entry of `subject` when that entry is the write `id`
  // (else 0), as soon as the stream's leader answers (before `deadline`).
  natsStatus revisionIfOwn(const std::string& subject, const std::string& id, uint64_t& revision,
                           Clock::time_point deadline) {
    revision = 0;
    jsErrCode code{};
    return patiently(
        [&](jsErrCode& error) {
          jsOptions options;
          jsOptions_Init(&options);
          options.Wait = kWaitMs;
          natsMsg* last = nullptr;
          const char* lastId = nullptr;
          natsStatus status = js_GetLastMsg(&last, bucket_.js, bucket_.stream().c_str(),
                                            subject.c_str(), &options, &error);
          if (status == NATS_OK && natsMsgHeader_Get(last, "Nats-Msg-Id", &lastId) == NATS_OK &&
              id == lastId) {
            revision = natsMsg_GetSequence(last);
          }
          natsMsg_Destroy(last);
          // No entry at all: the key was deleted since, by another write.
          return status == NATS_NOT_FOUND ? NATS_OK : status;
        },
        code, deadline);
  }

  // Unique among every replica's writes, so that the store keeps a retried write once.
  std::string messageId() {
    std::lock_guard lock(idMutex_);
    char id[64];
    std::snprintf(id, sizeof id, "%016llx-%llu", static_cast<unsigned long long>(random_()),
                  static_cast<unsigned long long>(++writes_));
    return id;
  }

  // Removes the delete marker at `revision`, and nothing after it: a deleted key would otherwise
  // stay in the stream, and every read would fetch it. A key made again meanwhile keeps its new
  // entry; a write checked against the marker finds it gone, a conflict, carried out again. The
  // deletion stands either way, so a failure is only noted.
  void forget(const std::string& subject, uint64_t revision) {
    jsOptions options;
    jsOptions_Init(&options);
    options.Wait = kWaitMs;
    options.Stream.Purge.Subject = subject.c_str();
    options.Stream.Purge.Sequence = revision + 1;
    jsErrCode code{};
    natsStatus status = js_PurgeStream(bucket_.js, bucket_.stream().c_str(), &options, &code);
    if (status != NATS_OK) {
      std::fprintf(stderr, "tavori-devplatform: %s\n",
                   failure(("forgetting the deleted " + subject).c_str(), status).c_str());
    }
  }

  const Bucket& bucket_;
  std::mutex idMutex_;  // requests may be handled on several threads at once
  std::mt19937_64 random_{std::random_device{}()};
  uint64_t writes_ = 0;
};

// The key reader: the last entry of many keys at once. Each key's entry is asked of the stream's
// leader (a "last message on this subject" request, so that it is the latest that any replica
// acknowledged), every request sent before any answer is awaited, and the answers gathered on
// an inbox of the read's own.
class KeyReader {
 public:
  explicit KeyReader(const Bucket& bucket) : bucket_(bucket) {}

  // Each key's last entry, from the stream's leader: the requests all sent at once, then their
  // answers gathered, so that a read costs about one round trip whatever the number of keys (and
  // one more to end its inbox). An answer that refuses sets `code`.
  natsStatus lastEntries(const std::vector<std::string>& keys, Snapshot& snapshot,
                         std::map<std::string, nlohmann::json>& values, jsErrCode& code) {
    if (keys.empty()) return NATS_OK;
    natsInbox* inbox = nullptr;
    natsStatus status = natsInbox_Create(&inbox);
    if (status != NATS_OK) return status;
    std::string replies = std::string(inbox) + ".";
    natsInbox_Destroy(inbox);
    natsSubscription* subscription = nullptr;
    status =
        natsConnection_SubscribeSync(&subscription, bucket_.connection, (replies + "*").c_str());
    std::string api = "$JS.API.STREAM.MSG.GET." + bucket_.stream();
    for (size_t i = 0; status == NATS_OK && i < keys.size(); ++i) {
      std::string ask = nlohmann::json{{"last_by_subj", bucket_.keySubjects() + keys[i]}}.dump();
      status = natsConnection_PublishRequest(bucket_.connection, api.c_str(),
                                             (replies + std::to_string(i)).c_str(), ask.data(),
                                             static_cast<int>(ask.size()));
    }
    for (size_t answered = 0; status == NATS_OK && answered < keys.size(); ++answered) {
      natsMsg* reply = nullptr;
      status = natsSubscription_NextMsg(&reply, subscription, kWaitMs);
      if (status != NATS_OK) break;
      size_t index = std::strtoul(natsMsg_GetSubject(reply) + replies.size(), nullptr, 10);
      nlohmann::json answer =
          nlohmann::json::parse(std::string_view(natsMsg_GetData(reply),
                                                 static_cast<size_t>(natsMsg_GetDataLength(reply))),
                                nullptr, false);
      natsMsg_Destroy(reply);
      if (index >= keys.size() || !answer.is_object()) {
        status = NATS_ERR;
        break;
      }
      if (auto error = answer.find("error"); error != answer.end()) {
        if (!error->is_object()) {
          status = NATS_ERR;
          break;
        }
        // "No message": the key was purged since the list was made.
        if (error->value("code", 0) == 404) continue;
        // Another refusal (a cluster without a leader for a moment, say): its code tells
        // whether to try again.
        code = static_cast<jsErrCode>(error->value("err_code", 0));
        status = NATS_ERR;
        break;
      }
      auto message = answer.find("message");
      if (message == answer.end() || !message->is_object()) {
        status = NATS_ERR;
        break;
      }
      Result<std::string> data = encoding::decodeBase64(message->value("data", ""));
      Result<std::string> headers = encoding::decodeBase64(message->value("hdrs", ""));
      if (!data || !headers) {
        status = NATS_ERR;
        break;
      }
      Snapshot::Stored& stored = snapshot.stored[keys[index]];
      stored.revision = message->value("seq", uint64_t{0});
      // A deletion or a purge is marked in the entry's headers.
      stored.live = headers->find("KV-Operation:") == std::string::npos;
      if (stored.live) values[keys[index]] = nlohmann::json::parse(*data, nullptr, false);
    }
    // Answers may still be arriving: after a refusal, a timeout, or from a second answerer.
    retireSubscription(bucket_.connection, subscription);
    return status;
  }

 private:
  const Bucket& bucket_;
};

// The seeder: fills a new bucket from the catalog once, whichever replica comes first. The key
// "seed" holds the claim to seed: "seeding" while a replica seeds (a key that exists cannot be
// created, so one replica gets it), "done" once it has. The other replicas wait for "done", and
// take over a claim that stood unchanged for too long (its replica died or stalled).
class Seeder {
 public:
  Seeder(const Bucket& bucket, KeyWriter& writer) : bucket_(bucket), writer_(writer) {}

  // Seeds the bucket unless it was; of replicas starting together one seeds, the others wait.
  // A claim that stands unchanged for too long is taken over: its replica died or stalled.
  Result<void> seedOnce(const Catalog& catalog) {
    auto start = Clock::now();
    uint64_t watched = 0;  // the claim's revision, as last seen
    auto watchedSince = start;
    for (;;) {
      uint64_t revision = 0;
      if (kvStore_CreateString(&revision, bucket_.kv, kSeedKey, "seeding") == NATS_OK &&
          TRY_VALUE(seedItems(catalog, revision))) {
        return {};
      }
      kvEntry* entry = nullptr;
      natsStatus status = kvStore_Get(&entry, bucket_.kv, kSeedKey);
      if (status == NATS_OK) {
        std::string state = kvEntry_ValueString(entry);
        uint64_t claimed = kvEntry_Revision(entry);
        kvEntry_Destroy(entry);
        if (state == "done") return {};
        if (claimed != watched) {
          watched = claimed;
          watchedSince = Clock::now();
        }
        // Of two replicas that seed in turn, each creates only what is absent.
        if (Clock::now() - watchedSince > kSeedClaimLimit &&
            kvStore_UpdateString(&revision, bucket_.kv, kSeedKey, "seeding", claimed) == NATS_OK &&
            TRY_VALUE(seedItems(catalog, revision))) {
          return {};
        }
      } else if (status != NATS_NOT_FOUND && Clock::now() - start > kPatience) {
        return fail(failure(("reading the bucket " + bucket_.name).c_str(), status));
      }
      std::this_thread::sleep_for(kPause);
    }
  }

 private:
  // Whether the claim to seed the bucket is still the one made at `claim` (the seed key's
  // revision then).
  Result<bool> stillClaimed(uint64_t claim) {
    kvEntry* entry = nullptr;
    natsStatus status = kvStore_Get(&entry, bucket_.kv, kSeedKey);
    if (status != NATS_OK)
      return fail(failure(("reading the bucket " + bucket_.name).c_str(), status));
    bool held = kvEntry_Revision(entry) == claim;
    kvEntry_Destroy(entry);
    return held;
  }

  // Seeds the bucket under the claim made at `claim`; false if another replica took the claim
  // over meanwhile. Every write is fenced with the claim: it is stored only if nothing else was
  // written to the bucket since this replica's claim or its previous write. A replica that
  // stalled long enough to lose its claim thus writes nothing more when it wakes: the other
  // replica's claim, its seeding and every change made since come between, and an item deleted
  // meanwhile stays deleted.
  Result<bool> seedItems(const Catalog& catalog, uint64_t claim) {
    uint64_t fence = claim;
    for (const auto& [name, organization] : catalog.organizations) {
      // In order: an item's first revision is its place in its list.
      for (const auto& [key, item] : itemsInOrder(name, organization)) {
        Result<WriteOutcome> written =
            writer_.publish(key, Ordered{{"position", 0}, {"item", item}}.dump(), 0, false, &fence);
        // Refused: either the key is there, seeded by a replica that claimed before this one
        // (and it is kept), or the claim was lost. Failed: a replica that stalled in the middle
        // of a write finds its wait over when it wakes, and its claim lost, most likely.
        if (!written || *written == WriteOutcome::Conflict) {
          if (!TRY_VALUE(stillClaimed(claim))) return false;
          if (!written) return std::unexpected(written.error());
        }
      }
    }
    uint64_t revision = 0;
    natsStatus status = kvStore_UpdateString(&revision, bucket_.kv, kSeedKey, "done", claim);
    if (status == NATS_OK) return true;
    if (!TRY_VALUE(stillClaimed(claim))) return false;
    return fail(failure("marking the bucket seeded", status));
  }

  const Bucket& bucket_;
  KeyWriter& writer_;
};

}  // namespace

// The bucket's handles, and the parts that use them.
struct BucketStore::Handles {
  Bucket bucket;
  KeyWriter writer{bucket};
  KeyReader reader{bucket};

  ~Handles() {
    kvStore_Destroy(bucket.kv);
    jsCtx_Destroy(bucket.js);
  }
};

BucketStore::BucketStore(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
BucketStore::~BucketStore() = default;

Result<std::unique_ptr<BucketStore>> BucketStore::open(natsConnection* connection,
                                                       const BucketSettings& settings,
                                                       const Catalog& seed) {
  auto handles = std::make_unique<Handles>();
  handles->bucket.connection = connection;
  handles->bucket.name = settings.bucket;
  jsOptions options;
  jsOptions_Init(&options);
  options.Wait = kWaitMs;
  natsStatus status = natsConnection_JetStream(&handles->bucket.js, connection, &options);
  if (status != NATS_OK) return fail(failure("starting JetStream", status));

  // A cluster's JetStream takes a moment to elect its leaders after a start, and its servers to
  // join it: until then its failures are waited out. Any other failure is told at once.
  auto deadline = Clock::now() + kPatience;
  for (;;) {
    status = js_KeyValue(&handles->bucket.kv, handles->bucket.js, settings.bucket.c_str());
    if (status == NATS_NOT_FOUND) {
      kvConfig config;
      kvConfig_Init(&config);
      config.Bucket = settings.bucket.c_str();
      config.History = 1;
      config.Replicas = settings.replicas;
      status = js_CreateKeyValue(&handles->bucket.kv, handles->bucket.js, &config);
    }
    if (status == NATS_OK) break;
    std::optional<std::string> told =
        openingFailure(status, settings.replicas, Clock::now() < deadline);
    if (told) return fail("opening the bucket " + settings.bucket + ": " + *told);
    std::this_thread::sleep_for(kPause);
  }
  TRY(Seeder(handles->bucket, handles->writer).seedOnce(seed));
  return std::unique_ptr<BucketStore>(new BucketStore(std::move(handles)));
}

Result<Snapshot> BucketStore::read(const std::string& organization) {
  std::string prefix = keyToken(organization) + ".";
  std::string stream = handles_->bucket.stream();
  std::string keySubjects = handles_->bucket.keySubjects();
  Snapshot snapshot;
  std::map<std::string, nlohmann::json> values;  // of the live keys
  // The organization's keys, from the stream's leader, then each key's last entry, from the
  // leader too: what any replica acknowledged before the read began is seen. (A watch would
  // need a consumer per read, which a cluster that lost a server may fail to create.)
  jsErrCode code{};
  natsStatus status = patiently(
      [&](jsErrCode& error) {
        snapshot.stored.clear();
        values.clear();
        jsOptions options;
        jsOptions_Init(&options);
        options.Wait = kWaitMs;
        std::string filter = keySubjects + prefix + ">";
        options.Stream.Info.SubjectsFilter = filter.c_str();
        jsStreamInfo* info = nullptr;
        natsStatus found =
            js_GetStreamInfo(&info, handles_->bucket.js, stream.c_str(), &options, &error);
        std::vector<std::string> keys;
        if (found == NATS_OK) snapshot.bucketRevision = info->State.LastSeq;
        if (found == NATS_OK && info->State.Subjects != nullptr) {
          for (int i = 0; i < info->State.Subjects->Count; ++i) {
            keys.emplace_back(info->State.Subjects->List[i].Subject + keySubjects.size());
          }
        }
        jsStreamInfo_Destroy(info);
        if (found == NATS_OK) found = handles_->reader.lastEntries(keys, snapshot, values, error);
        return found;
      },
      code);
  if (status != NATS_OK) {
    return fail(failure(("reading the bucket " + handles_->bucket.name).c_str(), status));
  }

  std::map<std::string, std::vector<std::pair<uint64_t, nlohmann::json>>> lists;
  for (auto& [key, value] : values) {
    if (!value.is_object() || !value.contains("item")) {
      return fail("the bucket " + handles_->bucket.name + " holds " + key +
                  ", which is not an item of the catalog");
    }
    Snapshot::Stored& stored = snapshot.stored[key];
    uint64_t position = value.value("position", uint64_t{0});
    stored.position = position != 0 ? position : stored.revision;
    std::string list = key.substr(prefix.size(), key.find('.', prefix.size()) - prefix.size());
    lists[list].emplace_back(stored.position, std::move(value["item"]));
  }
  nlohmann::json document = nlohmann::json::object();
  for (auto& [list, items] : lists) {
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    nlohmann::json& array = document[list] = nlohmann::json::array();
    for (auto& item : items) array.push_back(std::move(item.second));
  }
  Result<Organization> parsed =
      parseOrganization(document, "the bucket " + handles_->bucket.name + "'s " + prefix + "*");
  if (!parsed) return std::unexpected(parsed.error());
  snapshot.organization = std::move(*parsed);
  return snapshot;
}

Result<WriteOutcome> BucketStore::write(const std::string& organization, const Snapshot& before,
                                        const Organization& after, Check check) {
  std::map<std::string, Ordered> old = itemsByKey(organization, before.organization);
  std::map<std::string, Ordered> now = itemsByKey(organization, after);
  auto storedOf = [&](const std::string& key) {
    auto found = before.stored.find(key);
    return found == before.stored.end() ? Snapshot::Stored{} : found->second;
  };
  // A change decided on items it does not write is fenced with the bucket's revision at the read.
  uint64_t fence = before.bucketRevision;
  uint64_t* fenced = check == Check::WholeRead ? &fence : nullptr;
  for (const auto& [key, item] : now) {
    auto was = old.find(key);
    if (was != old.end() && was->second == item) continue;
    Snapshot::Stored stored = storedOf(key);
    uint64_t position = was != old.end() ? stored.position : 0;
    Result<WriteOutcome> written =
        handles_->writer.publish(key, Ordered{{"position", position}, {"item", item}}.dump(),
                                 stored.revision, false, fenced);
    if (!written || *written == WriteOutcome::Conflict) return written;
  }
  for (const auto& [key, item] : old) {
    if (now.contains(key)) continue;
    Result<WriteOutcome> written =
        handles_->writer.publish(key, "", storedOf(key).revision, true, fenced);
    if (!written || *written == WriteOutcome::Conflict) return written;
  }
  return WriteOutcome::Stored;
}

}  // namespace tavori::devplatform::store
