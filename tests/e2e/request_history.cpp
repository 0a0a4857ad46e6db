#include "request_history.h"

#include <algorithm>
#include <map>
#include <regex>

#include "local_platform_rig.h"
#include "run_cli.h"
#include "text_lines.h"

namespace tavori::rig {

namespace {

using Kind = HistoryEntry::Kind;
using Outcome = HistoryEntry::Outcome;
using Clock = HistoryEntry::Clock;

// The shipped catalog's secrets, in its order; client 0 deletes the one in the middle.
const std::vector<std::string> kSeeded = {"registry-token", "kubeconfig", "postgres-admin"};
const std::string kSeededDeleted = "kubeconfig";

std::string ownName(int client, int round) {
  return "c" + std::to_string(client) + "-" + std::to_string(round);
}
std::string sharedName(int round) { return "shared-" + std::to_string(round); }

// The secrets of `secret list`'s table ("secrets", its rule, then "N  name" lines).
std::optional<std::vector<std::string>> listedSecrets(const std::string& out) {
  // The numbers' column is as wide as its widest number.
  static const std::regex kRow(R"(\d+ +(\S.*?) *)");
  std::vector<std::string> lines = splitLines(out);
  if (lines.size() < 2 || lines[0] != "secrets") return std::nullopt;
  std::vector<std::string> names;
  for (size_t i = 2; i < lines.size(); ++i) {
    std::smatch row;
    if (!std::regex_match(lines[i], row, kRow)) return std::nullopt;
    names.push_back(row[1]);
  }
  return names;
}

Outcome outcomeOf(Kind kind, const std::string& name, const CliResult& run) {
  std::string done = "secret " + name + (kind == Kind::Create ? " created\n" : " deleted\n");
  if (run.status == 0 && run.out == done) return Outcome::Done;
  std::string said = run.out + run.err;
  if (said.find("\"" + name + "\" already exists") != std::string::npos) return Outcome::Present;
  if (said.find("\"" + name + "\" not found") != std::string::npos) return Outcome::Absent;
  return Outcome::Unknown;
}

// What an answer tells of its secret afterwards: present, absent, or nothing.
std::optional<bool> presentAfter(const HistoryEntry& entry) {
  switch (entry.outcome) {
    case Outcome::Done:
      return entry.kind == Kind::Create;
    case Outcome::Present:
      return true;
    case Outcome::Absent:
      return false;
    case Outcome::Unknown:
      return std::nullopt;
  }
  return std::nullopt;
}

// What is known of a secret throughout a list: present or absent, and when it is present, the
// answer that created it (none: seeded, or not known).
struct Known {
  bool present = false;
  bool seeded = false;  // present since the start, in the shipped catalog's order
  const HistoryEntry* made = nullptr;
};

// What `changes` (of a secret that one client alone changes, one request after another) tell of
// it throughout `list`; nothing when a change was under way meanwhile, or the last answer before
// the list said nothing of it.
std::optional<Known> knownDuring(const std::vector<const HistoryEntry*>& changes, bool seeded,
                                 const HistoryEntry& list) {
  std::optional<Known> known = Known{.present = seeded, .seeded = seeded};
  for (const HistoryEntry* change : changes) {
    if (change->sent > list.answered) break;                // after the list
    if (change->answered > list.sent) return std::nullopt;  // under way meanwhile
    std::optional<bool> present = presentAfter(*change);
    if (!present) {
      known.reset();
    } else if (change->kind == Kind::Create && change->outcome == Outcome::Done) {
      known = Known{.present = true, .made = change};
    } else if (!known || known->present != *present) {
      known = Known{.present = *present};  // a state from an answer that made nothing
    }
  }
  return known;
}

std::string when(const HistoryEntry& entry, Clock::time_point start) {
  auto ms = [&](Clock::time_point at) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
  };
  return "client " + std::to_string(entry.client) + ", sent at " + ms(entry.sent) +
         " ms, answered at " + ms(entry.answered) + " ms, " + std::to_string(entry.listed.size()) +
         " listed";
}

}  // namespace

RequestHistory::RequestHistory(std::string natsUrls, int clients, int rounds)
    : natsUrls_(std::move(natsUrls)),
      clients_(clients),
      rounds_(rounds),
      homes_(clients),
      inStep_(clients) {
  for (const TempHome& home : homes_) {
    home.installCreds();
    home.writeAuthFile(localToken("tavori"));
  }
}

RequestHistory::~RequestHistory() { finish(); }

void RequestHistory::start() {
  for (int client = 0; client < clients_; ++client) {
    threads_.emplace_back([this, client] { runClient(client); });
  }
}

void RequestHistory::finish() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

int RequestHistory::answered() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

int RequestHistory::unknown() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) {
    return entry.outcome == Outcome::Unknown;
  }));
}

HistoryEntry RequestHistory::request(int client, Kind kind, const std::string& name, int round,
                                     const std::string& natsUrls) {
  std::vector<std::string> args = {"secret"};
  if (kind == Kind::Create) args.insert(args.end(), {"create", "-n", name, "-v", "v"});
  if (kind == Kind::Delete) args.insert(args.end(), {"delete", "-n", name});
  if (kind == Kind::List) args.push_back("list");
  HistoryEntry entry{.client = client, .kind = kind, .name = name, .round = round};
  entry.sent = Clock::now();
  CliResult run = runCli(args, CliEnv(homes_[client]).set("NATS_URL", natsUrls));
  entry.answered = Clock::now();
  entry.text = run.out + run.err;
  if (kind != Kind::List) {
    entry.outcome = outcomeOf(kind, name, run);
  } else if (std::optional<std::vector<std::string>> names = listedSecrets(run.out);
             run.status == 0 && names) {
    entry.outcome = Outcome::Done;
    entry.listed = std::move(*names);
  }
  return entry;
}

void RequestHistory::keep(HistoryEntry entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

void RequestHistory::runClient(int client) {
  if (client == 0) keep(request(client, Kind::Delete, kSeededDeleted, -1, natsUrls_));
  for (int round = 0; round < rounds_; ++round) {
    keep(request(client, Kind::Create, ownName(client, round), -1, natsUrls_));
    keep(request(client, Kind::List, "", -1, natsUrls_));
    // Every client at once, on one secret.
    inStep_.arrive_and_wait();
    keep(request(client, Kind::Create, sharedName(round), round, natsUrls_));
    inStep_.arrive_and_wait();
    keep(request(client, Kind::Delete, sharedName(round), round, natsUrls_));
    if (round % 2 == 1)
      keep(request(client, Kind::Delete, ownName(client, round - 1), -1, natsUrls_));
    keep(request(client, Kind::List, "", -1, natsUrls_));
  }
}

std::vector<std::string> RequestHistory::faults(const std::string& natsUrls) {
  finish();
  keep(request(0, Kind::List, "", -1, natsUrls.empty() ? natsUrls_ : natsUrls));
  std::vector<std::string> found;
  if (entries_.back().outcome != Outcome::Done) {
    found.push_back("the last list failed: " + entries_.back().text);
  }
  Clock::time_point start = entries_.front().sent;
  for (const HistoryEntry& entry : entries_) start = std::min(start, entry.sent);

  // Of the shared secrets, at most one client is told it created, or deleted, each; exactly one
  // when every client got an answer that says what became of it.
  std::map<std::pair<int, Kind>, std::pair<int, int>> sharedTold;  // done, unknown
  for (const HistoryEntry& entry : entries_) {
    if (entry.round < 0) continue;
    auto& [done, unknown] = sharedTold[{entry.round, entry.kind}];
    done += entry.outcome == Outcome::Done;
    unknown += entry.outcome == Outcome::Unknown;
  }
  for (const auto& [change, told] : sharedTold) {
    const auto& [done, unknown] = told;
    // A secret that was surely created once must be surely deleted once.
    auto created = sharedTold.find({change.first, Kind::Create});
    bool surelyThere = change.second == Kind::Create ||
                       (created != sharedTold.end() && created->second == std::pair(1, 0));
    if (done > 1 || (done == 0 && unknown == 0 && surelyThere)) {
      found.push_back(
          std::to_string(done) + " clients of " + std::to_string(clients_) + " were told they " +
          (change.second == Kind::Create ? "created " : "deleted ") + sharedName(change.first));
    }
  }

  // The changes of each secret that one client alone changes, in its order.
  std::map<std::string, std::vector<const HistoryEntry*>> changes;
  for (const std::string& name : kSeeded) changes[name];
  for (const HistoryEntry& entry : entries_) {
    if (entry.kind != Kind::List && entry.round < 0) changes[entry.name].push_back(&entry);
  }
  auto seedRank = [](const std::string& name) {
    return std::find(kSeeded.begin(), kSeeded.end(), name) - kSeeded.begin();
  };
  for (const HistoryEntry& list : entries_) {
    if (list.kind != Kind::List || list.outcome != Outcome::Done) continue;
    std::map<std::string, int> places;
    for (size_t i = 0; i < list.listed.size(); ++i) {
      if (!places.emplace(list.listed[i], static_cast<int>(i)).second) {
        found.push_back("the list of " + when(list, start) + " shows " + list.listed[i] + " twice");
      }
    }
    std::vector<std::pair<std::string, Known>> present;
    for (const auto& [name, itsChanges] : changes) {
      bool seeded = seedRank(name) < std::ssize(kSeeded);
      std::optional<Known> known = knownDuring(itsChanges, seeded, list);
      if (!known) continue;
      bool listed = places.contains(name);
      if (known->present && !listed) {
        found.push_back("the list of " + when(list, start) + " lacks " + name +
                        ", acknowledged present before it");
      } else if (!known->present && listed) {
        found.push_back("the list of " + when(list, start) + " shows " + name +
                        ", acknowledged absent (or not yet created) before it");
      }
      if (known->present && listed && (known->seeded || known->made != nullptr)) {
        present.emplace_back(name, *known);
      }
    }
    // A secret made (and answered) before another was asked for comes first; seeded ones first
    // of all, in the catalog's order.
    auto before = [&](const std::pair<std::string, Known>& a,
                      const std::pair<std::string, Known>& b) {
      if (a.second.seeded && b.second.seeded) return seedRank(a.first) < seedRank(b.first);
      if (a.second.seeded || b.second.seeded) return a.second.seeded;
      return a.second.made->answered < b.second.made->sent;
    };
    for (const auto& a : present) {
      for (const auto& b : present) {
        if (before(a, b) && places[a.first] > places[b.first]) {
          found.push_back("the list of " + when(list, start) + " shows " + b.first + " before " +
                          a.first + ", which was created first");
        }
      }
    }
  }
  return found;
}

}  // namespace tavori::rig
