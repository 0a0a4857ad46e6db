// The action requests of the local platform.

#include <algorithm>

#include "requests.h"

namespace tavori::devplatform::platform {

using catalog::ActionStore;
using catalog::Organization;

// Resolves an action against the organization's action stores and answers a request to run one. A
// qualified name is split at its first slash, so "core/http/get" means the action "http/get" of
// the store "core", and a name without a slash matches nothing. The run request takes store and
// action as separate flags instead, and changes nothing in the catalog.
bool providesAction(const Organization& organization, const std::string& action) {
  size_t slash = action.find('/');
  if (slash == std::string::npos) return false;
  std::string storeName = action.substr(0, slash);
  std::string actionName = action.substr(slash + 1);
  return std::any_of(organization.actionStores.begin(), organization.actionStores.end(),
                     [&](const ActionStore& store) {
                       return store.name == storeName &&
                              std::find(store.actions.begin(), store.actions.end(), actionName) !=
                                  store.actions.end();
                     });
}

Reply actionExecute(Request& request) {
  std::string storeName = textFlag(request, "store-name");
  std::string actionName = textFlag(request, "action-name");
  // The store is looked up first, so an unknown store and an action missing from a known store get
  // different refusals.
  ActionStore& store = existing(request.organization.actionStores, storeName, "action store");
  if (std::find(store.actions.begin(), store.actions.end(), actionName) == store.actions.end()) {
    throw Refusal("action store \"" + storeName + "\" has no action \"" + actionName + "\"");
  }
  // The local platform runs no containers: it accepts the run and shows what it was given.
  return typed("dict", {{"store", storeName},
                        {"action", actionName},
                        {"status", "accepted"},
                        {"input", request.flags.value("input", nlohmann::json())},
                        {"requested_by", request.flags.value("email", "")}});
}

}  // namespace tavori::devplatform::platform
