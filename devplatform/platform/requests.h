#pragma once

// The local platform's answers, one function per request kind (inside the local platform),
// in one file per request group: requests_<group>.cpp.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "pending_sign_ins.h"
#include "script.h"
#include "token.h"

namespace tavori::devplatform::platform {

using Json = nlohmann::ordered_json;

struct LocalSettings {
  bool autoApprove = false;  // the token follows the reply; else the page approves it
  std::string signingKey;
  Identity user;              // who signs in with --auto-approve; the organization is the subject's
  std::string signInBaseUrl;  // "http://127.0.0.1:<port>"
  std::shared_ptr<PendingSignIns> pending;  // without --auto-approve: what the page approves
  int64_t publishTimeoutMs = 20000;
};

// What one request gets: the reply, and what follows it.
struct Reply {
  bool success = true;
  std::string error;                   // when not successful
  Json response;                       // the CliResponse object
  bool changed = false;                // the organization's catalog changed
  std::optional<Publication> publish;  // a message to deliver once somebody listens
  // The change was decided on items it does not write (a reference checked, a use refused): it
  // is stored only if they are still as read.
  bool decidedOnOthers = false;
};

struct Request {
  std::string organizationName;
  std::string userEmail;  // the "email" claim of the request's token; "" for a sign-in
  nlohmann::json flags;   // an object (possibly empty) or null
  catalog::Organization& organization;
  const LocalSettings& settings;
};

// A request that cannot be carried out; its text is the reply's error.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Reply refuse(const std::string& error);
// A CliResponse of `type` ("string", "list", "columns", "dict", "actionsstore", "admin").
Reply typed(const std::string& type, Json payload, const std::string& resourceName = "",
            std::vector<std::string> fields = {});

// A text flag; absent or not text is a refusal. `nonEmpty` refuses the empty text too.
std::string textFlag(const Request& request, const char* key, bool nonEmpty = true);

// Helpers of the request functions.

// The item named `name`; none is a refusal ("<what> \"<name>\" not found").
template <typename Item>
Item& existing(std::vector<Item>& items, const std::string& name, const char* what) {
  Item* item = catalog::findNamed(items, name);
  if (item == nullptr) throw Refusal(std::string(what) + " \"" + name + "\" not found");
  return *item;
}

// An item named `name` is a refusal ("<what> \"<name>\" already exists").
template <typename Item>
void requireAbsent(std::vector<Item>& items, const std::string& name, const char* what) {
  if (catalog::findNamed(items, name) != nullptr) {
    throw Refusal(std::string(what) + " \"" + name + "\" already exists");
  }
}

template <typename Item>
void erase(std::vector<Item>& items, const std::string& name) {
  std::erase_if(items, [&](const Item& item) { return item.name == name; });
}

// The reply of a request that changed the organization's catalog.
inline Reply changed(Reply reply) {
  reply.changed = true;
  return reply;
}

// The same, for a change decided on items it does not write: an action store that a workflow
// or a policy uses, workflows that use the store a deletion removes.
inline Reply changedAfterReadingOthers(Reply reply) {
  reply.changed = true;
  reply.decidedOnOthers = true;
  return reply;
}

Reply workflowDelete(Request& request);
Reply workflowDescribe(Request& request);
Reply workflowExecute(Request& request);
Reply workflowLaunch(Request& request);
Reply workflowList(Request& request);
Reply workflowUpload(Request& request);
Reply workflowValidate(Request& request);
Reply repoSync(Request& request);

Reply actionExecute(Request& request);
Reply actionStoreAdd(Request& request);
Reply actionStoreDelete(Request& request);
Reply actionStoreDescribe(Request& request);
Reply actionStoreList(Request& request);
Reply authGetUrl(Request& request);
Reply eventGet(Request& request);
Reply eventList(Request& request);
Reply integrationDisable(Request& request);
Reply integrationEnable(Request& request);
Reply integrationList(Request& request);
Reply policyCreate(Request& request);
Reply policyDelete(Request& request);
Reply policyDescribe(Request& request);
Reply policyList(Request& request);
Reply secretCreate(Request& request);
Reply secretDelete(Request& request);
Reply secretDescribe(Request& request);
Reply secretList(Request& request);

// Whether some action store of the organization provides "<store>/<action>".
bool providesAction(const catalog::Organization& organization, const std::string& action);

}  // namespace tavori::devplatform::platform
