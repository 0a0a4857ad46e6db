#include "pending_sign_ins.h"

namespace tavori::devplatform::platform {

void PendingSignIns::add(const std::string& id, PendingSignIn signIn) {
  // Sign-ins nobody approves would otherwise pile up for as long as the platform runs; the
  // oldest are long past the client's wait.
  constexpr size_t kKept = 1000;
  std::lock_guard lock(mutex_);
  pending_.insert_or_assign(id, std::move(signIn));
  arrival_.push_back(id);
  while (arrival_.size() > kKept) {
    pending_.erase(arrival_.front());
    arrival_.pop_front();
  }
}

std::optional<PendingSignIn> PendingSignIns::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(id);
  if (found == pending_.end()) return std::nullopt;
  return found->second;
}

std::optional<PendingSignIn> PendingSignIns::take(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(id);
  if (found == pending_.end() || found->second.approvedAutomatically) return std::nullopt;
  PendingSignIn signIn = std::move(found->second);
  pending_.erase(found);
  return signIn;
}

}  // namespace tavori::devplatform::platform
