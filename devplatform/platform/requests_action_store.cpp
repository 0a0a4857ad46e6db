// The action-store requests of the local platform.

#include "requests.h"

namespace tavori::devplatform::platform {

using catalog::actionsOf;
using catalog::ActionStore;
using catalog::Workflow;

namespace {

// Adds, removes, describes and lists the action stores of an organization. Each request reads its
// flags and makes its checks before it touches the catalog, so a refusal leaves it as it was. Add
// and describe answer with the same JSON shape, while the list gives only the number of actions of
// each store.
Json storeJson(const ActionStore& store) {
  return {{"image_url", store.imageUrl},
          {"path", store.path},
          {"metadata", {{"registered_actions", store.actions}}}};
}

}  // namespace

Reply actionStoreAdd(Request& request) {
  // The flags are read in the order written, so the first bad one names the refusal; only the path
  // may be empty.
  ActionStore store{.name = textFlag(request, "store-name"),
                    .imageUrl = textFlag(request, "image-url"),
                    .path = textFlag(request, "store-path", false)};
  requireAbsent(request.organization.actionStores, store.name, "action store");
  request.organization.actionStores.push_back(store);
  return changed(typed("actionsstore", storeJson(store), store.name));
}

Reply actionStoreDelete(Request& request) {
  std::string name = textFlag(request, "store-name");
  // Called for its refusal only: erase does nothing when no item has the name.
  existing(request.organization.actionStores, name, "action store");
  for (const Workflow& workflow : request.organization.workflows) {
    for (const std::string& action : actionsOf(workflow)) {
      // The slash in the prefix keeps similar names apart: a step using "core/get" blocks deleting
      // "core", one using "core_net/get" does not.
      if (action.starts_with(name + "/")) {
        throw Refusal("action store \"" + name + "\" is used by the workflow " + workflow.name);
      }
    }
  }
  erase(request.organization.actionStores, name);
  return changedAfterReadingOthers(typed("string", "action store " + name + " deleted"));
}

Reply actionStoreDescribe(Request& request) {
  std::string name = textFlag(request, "store-name");
  return typed("actionsstore",
               storeJson(existing(request.organization.actionStores, name, "action store")), name);
}

Reply actionStoreList(Request& request) {
  Json rows = Json::array();
  for (const ActionStore& store : request.organization.actionStores) {
    rows.push_back(
        {{"name", store.name}, {"image_url", store.imageUrl}, {"actions", store.actions.size()}});
  }
  return typed("columns", rows, "action store", {"name", "image_url", "actions"});
}

}  // namespace tavori::devplatform::platform
