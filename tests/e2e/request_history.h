#pragma once

// A history of every request and answer of several clients at once, each running the real
// tavori-cli, and its judgement: what the platform acknowledged must be what it later lists.
//
// Each client creates secrets of its own and deletes some of them again, lists the secrets
// between its changes, and, in step with the others, tries to create one shared secret and then
// to delete it. Client 0 also deletes a secret of the shipped catalog first. Every request is kept
// with when it was sent and answered, and what it was answered. The judgement finds:
// - a lost change: a secret whose creation was acknowledged, not deleted since, missing from a
//   list sent after that answer (and before the next change of it was sent);
// - a resurrected deletion: a secret whose deletion was acknowledged, listed by such a list;
// - a double success: two clients told that each created, or deleted, the same shared secret;
// - a list out of order: a list is in the order of creation, so a secret created (and answered)
//   before another was sent comes first; or a secret listed twice.
// A request answered with an error that says nothing of the secret ("the change could not be
// stored", no answer at all) leaves its secret unknown until the client's next answer about it.

#include <barrier>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "temp_home.h"

namespace tavori::rig {

struct HistoryEntry {
  enum class Kind { Create, Delete, List };
  // What the answer says of the secret: Done (created or deleted as asked), Present ("already
  // exists"), Absent ("not found"), or Unknown (any other error, or no answer).
  enum class Outcome { Done, Present, Absent, Unknown };
  using Clock = std::chrono::steady_clock;

  int client = 0;
  Kind kind = Kind::List;
  std::string name;  // none for a list
  int round = -1;    // for the shared secrets: the round they belong to
  Clock::time_point sent;
  Clock::time_point answered;
  Outcome outcome = Outcome::Unknown;
  std::vector<std::string> listed;  // a list's secrets, in its order
  std::string text;                 // what tavori-cli printed, for a report
};

class RequestHistory {
 public:
  // `clients` clients through the servers `natsUrls`, each signed in to the local platform's
  // organization "tavori", `rounds` rounds each.
  RequestHistory(std::string natsUrls, int clients, int rounds);
  ~RequestHistory();

  void start();
  void finish();         // waits for every client to end its rounds
  int answered() const;  // requests answered so far

  // Lists the secrets once more, after the clients are done (through `natsUrls`, when the
  // servers have changed), and returns every fault found in the whole history, one line each.
  std::vector<std::string> faults(const std::string& natsUrls = "");

  // How many requests were answered with an error that says nothing of their secret.
  int unknown() const;
  const std::vector<HistoryEntry>& entries() const { return entries_; }

 private:
  void runClient(int client);
  HistoryEntry request(int client, HistoryEntry::Kind kind, const std::string& name, int round,
                       const std::string& natsUrls);
  void keep(HistoryEntry entry);

  std::string natsUrls_;
  int clients_;
  int rounds_;
  std::vector<TempHome> homes_;
  std::barrier<> inStep_;
  std::vector<std::thread> threads_;
  mutable std::mutex mutex_;
  std::vector<HistoryEntry> entries_;
};

}  // namespace tavori::rig
