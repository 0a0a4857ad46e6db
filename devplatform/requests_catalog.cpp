// The action, action-store, auth, event, integration, policy and secret requests of the local
// platform.

#include <algorithm>
#include <chrono>

#include "requests.h"

namespace tavori::devplatform {

namespace {

// 2,592,000 seconds.
constexpr int64_t kTokenLifetimeSeconds = 30 * 24 * 3600;

// Finds an item by name or refuses the request, so handlers use the result without a null check.
// Some call it only for the refusal and ignore what it returns.
template <typename Item>
Item& existing(std::vector<Item>& items, const std::string& name, const char* what) {
  Item* item = findNamed(items, name);
  if (item == nullptr) throw Refusal(std::string(what) + " \"" + name + "\" not found");
  return *item;
}

// Keeps names unique within one list, which lookup and erase() by name depend on. It has to run
// before the new item is appended.
template <typename Item>
void requireAbsent(std::vector<Item>& items, const std::string& name, const char* what) {
  if (findNamed(items, name) != nullptr) {
    throw Refusal(std::string(what) + " \"" + name + "\" already exists");
  }
}

// Does nothing when no item has the name, so the delete handlers call existing() first to have an
// unknown name refused.
template <typename Item>
void erase(std::vector<Item>& items, const std::string& name) {
  std::erase_if(items, [&](const Item& item) { return item.name == name; });
}

// Marks a reply whose handler added, removed or altered something in the organization. Handlers
// that only read return typed() directly.
Reply changed(Reply reply) {
  reply.changed = true;
  return reply;
}

// "a, b,c" -> a, b, c; blanks around items and empty items are dropped.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // The bound includes the size itself. For "a," the second round starts at 2, the size, and gives
  // an empty item that is dropped; start then becomes 3 and the loop ends.
  while (start <= text.size()) {
    size_t end = std::min(text.find(',', start), text.size());
    std::string item = text.substr(start, end - start);
    // For an item of blanks only, the search gives npos and erase(0, npos) empties it.
    item.erase(0, item.find_first_not_of(" \t"));
    // On an emptied item the search gives npos again, and npos + 1 wraps to 0, a valid position in
    // an empty string.
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

// Integrations are looked up by type, not by name. The handlers here only alter entries that are
// already in the list and add none, so an unknown type is refused with the known ones spelled out.
Integration& integrationOf(Request& request) {
  std::string type = textFlag(request, "integration-type");
  for (Integration& integration : request.organization.integrations) {
    if (integration.type == type) return integration;
  }
  std::string known;
  for (const Integration& integration : request.organization.integrations) {
    known += (known.empty() ? "" : ", ") + integration.type;
  }
  throw Refusal("unknown integration type \"" + type + "\" (known: " + known + ")");
}

// The store's name is not part of this object; both callers pass it to typed() separately.
Json storeJson(const ActionStore& store) {
  return {{"image_url", store.imageUrl},
          {"path", store.path},
          {"metadata", {{"registered_actions", store.actions}}}};
}

}  // namespace

bool providesAction(const Organization& organization, const std::string& action) {
  // Splits at the first slash, so "shop/pay/now" means the action "pay/now" of the store "shop". A
  // name without a slash belongs to no store.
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

Reply actionStoreAdd(Request& request) {
  ActionStore store{.name = textFlag(request, "store-name"),
                    .imageUrl = textFlag(request, "image-url"),
                    .path = textFlag(request, "store-path", false)};
  // Checked before the append, so a refused request leaves the list as it was.
  requireAbsent(request.organization.actionStores, store.name, "action store");
  request.organization.actionStores.push_back(store);
  return changed(typed("actionsstore", storeJson(store), store.name));
}

Reply actionStoreDelete(Request& request) {
  std::string name = textFlag(request, "store-name");
  existing(request.organization.actionStores, name, "action store");
  for (const Workflow& workflow : request.organization.workflows) {
    for (const std::string& action : actionsOf(workflow)) {
      // The added slash makes the whole store name count: deleting "pay" is not held up by an
      // action "payments/refund".
      if (action.starts_with(name + "/")) {
        throw Refusal("action store \"" + name + "\" is used by the workflow " + workflow.name);
      }
    }
  }
  erase(request.organization.actionStores, name);
  return changed(typed("string", "action store " + name + " deleted"));
}

Reply actionStoreDescribe(Request& request) {
  std::string name = textFlag(request, "store-name");
  return typed("actionsstore",
               storeJson(existing(request.organization.actionStores, name, "action store")), name);
}

Reply actionStoreList(Request& request) {
  // Starting from an array makes an empty list come out as [] rather than null; the other list
  // handlers do the same.
  Json rows = Json::array();
  for (const ActionStore& store : request.organization.actionStores) {
    rows.push_back({{"name", store.name},
                    {"image_url", store.imageUrl},
                    {"actions", static_cast<double>(store.actions.size())}});
  }
  // The column names repeat the keys of the rows above, so the two are to be changed together.
  return typed("columns", rows, "action store", {"name", "image_url", "actions"});
}

// Signs a token for a new sign-in id and prepares its publication on "signin.<id>", the same text
// the reply returns as uuid. With automatic approval the publication leaves with the reply;
// otherwise it is kept with the pending sign-in until that is approved.
Reply authGetUrl(Request& request) {
  const LocalSettings& settings = request.settings;
  // This also guarantees that pending is set in the last branch below, which uses it unchecked.
  if (!settings.autoApprove && !settings.pending) {
    throw Refusal("sign-in needs the sign-in page or --auto-approve");
  }
  std::string id = randomHex(16);
  // A copy of the configured user, so that setting the organization of this request leaves the
  // shared settings alone.
  Identity identity = settings.user;
  identity.organization = request.organizationName;
  // Whole seconds since the epoch, the unit that verifyToken() compares "exp" with.
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  Reply reply =
      typed("dict", {{"url", settings.signInBaseUrl + "/signin/" + id}, {"uuid", "signin." + id}});
  // The token is signed here, not on approval, so its 30 days run from this request even when the
  // user approves later.
  Publication publication{
      .subject = "signin." + id,
      .payload = signToken(identity, settings.signingKey, now, kTokenLifetimeSeconds),
      .timeoutMs = settings.publishTimeoutMs};
  if (settings.autoApprove) {
    reply.publish = std::move(publication);
    // The address handed out then tells whoever opens it that there is nothing to approve.
    if (settings.pending) {
      // The entry carries no publication, because the reply has already taken it.
      settings.pending->add(id, {.identity = identity, .approvedAutomatically = true});
    }
  } else {
    settings.pending->add(id, {.identity = identity, .publication = std::move(publication)});
  }
  return reply;
}

Reply eventGet(Request& request) {
  const Event& event =
      existing(request.organization.events, textFlag(request, "event-name"), "event");
  // The event's name is returned as trigger_name, although the request flag is event-name.
  return typed(
      "dict",
      {{"trigger_name", event.name}, {"workflows", event.workflows}, {"webhook", event.webhook}});
}

Reply eventList(Request& request) {
  Json names = Json::array();
  for (const Event& event : request.organization.events) names.push_back(event.name);
  return typed("list", names, "event");
}

Reply integrationEnable(Request& request) {
  Integration& integration = integrationOf(request);
  // Replaces the earlier configuration, also when the integration is already enabled.
  integration.config = textFlag(request, "integration-config", false);
  integration.status = "enabled";
  return changed(typed("string", "integration " + integration.type + " enabled"));
}

Reply integrationDisable(Request& request) {
  Integration& integration = integrationOf(request);
  // Only the status changes; the configuration stays stored until the next enable overwrites it.
  integration.status = "disabled";
  return changed(typed("string", "integration " + integration.type + " disabled"));
}

Reply integrationList(Request& request) {
  Json rows = Json::array();
  for (const Integration& integration : request.organization.integrations) {
    rows.push_back({{"type", integration.type}, {"status", integration.status}});
  }
  return typed("columns", rows, "integration", {"type", "status"});
}

// Runs each check before the policy is appended, so a refusal leaves the organization unchanged.
// The workflow and action lists may be empty, but the allowed entities may not.
Reply policyCreate(Request& request) {
  Organization& organization = request.organization;
  Policy policy{.name = textFlag(request, "policy-name"),
                .workflowIds = splitList(textFlag(request, "workflow-ids", false)),
                .actionIds = splitList(textFlag(request, "action-ids", false)),
                .allowedEntities = splitList(textFlag(request, "allowed-entity", false))};
  requireAbsent(organization.policies, policy.name, "policy");
  // Tests the split list rather than the raw text, so " , " is refused as well.
  if (policy.allowedEntities.empty()) throw Refusal("a policy needs at least one allowed entity");
  for (const std::string& workflow : policy.workflowIds) {
    // Called for its refusal alone: the first workflow name that does not exist ends the request.
    existing(organization.workflows, workflow, "workflow");
  }
  for (const std::string& action : policy.actionIds) {
    // Each id needs a store that currently lists the action, so a store has to have registered it
    // before a policy can name it.
    if (!providesAction(organization, action)) {
      throw Refusal("no action store provides the action \"" + action +
                    "\" (actions are named <store>/<action>)");
    }
  }
  organization.policies.push_back(policy);
  return changed(typed("string", "policy " + policy.name + " created"));
}

Reply policyDelete(Request& request) {
  std::string name = textFlag(request, "policy-name");
  existing(request.organization.policies, name, "policy");
  erase(request.organization.policies, name);
  return changed(typed("string", "policy " + name + " deleted"));
}

Reply policyDescribe(Request& request) {
  const Policy& policy =
      existing(request.organization.policies, textFlag(request, "policy-name"), "policy");
  // These keys differ from the column names in policyList(), which has "workflows" where this has
  // "workflow_ids".
  return typed("dict", {{"name", policy.name},
                        {"workflow_ids", policy.workflowIds},
                        {"action_ids", policy.actionIds},
                        {"allowed_entities", policy.allowedEntities}});
}

Reply policyList(Request& request) {
  Json rows = Json::array();
  for (const Policy& policy : request.organization.policies) {
    rows.push_back({{"name", policy.name},
                    {"workflows", policy.workflowIds},
                    {"actions", policy.actionIds},
                    {"allowed entities", policy.allowedEntities}});
  }
  return typed("columns", rows, "policy", {"name", "workflows", "actions", "allowed entities"});
}

Reply secretCreate(Request& request) {
  // The creator is the request's userEmail, not the "email" flag that actionExecute() echoes.
  Secret secret{.name = textFlag(request, "secret-name"), .createdBy = request.userEmail};
  textFlag(request, "secret-value", false);  // checked as any flag is, and never kept
  requireAbsent(request.organization.secrets, secret.name, "secret");
  request.organization.secrets.push_back(secret);
  return changed(typed("string", "secret " + secret.name + " created"));
}

Reply secretDelete(Request& request) {
  std::string name = textFlag(request, "secret-name");
  existing(request.organization.secrets, name, "secret");
  erase(request.organization.secrets, name);
  return changed(typed("string", "secret " + name + " deleted"));
}

Reply secretDescribe(Request& request) {
  const Secret& secret =
      existing(request.organization.secrets, textFlag(request, "secret-name"), "secret");
  // The name and the creator are what secretCreate() filled in; there is no value to show.
  return typed("dict", {{"name", secret.name}, {"created_by", secret.createdBy}});
}

Reply secretList(Request& request) {
  Json names = Json::array();
  for (const Secret& secret : request.organization.secrets) names.push_back(secret.name);
  return typed("list", names, "secret");
}

}  // namespace tavori::devplatform
