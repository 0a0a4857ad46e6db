// The policy requests of the local platform.

#include <algorithm>

#include "requests.h"

namespace tavori::devplatform::platform {

using catalog::Organization;
using catalog::Policy;

namespace {

// "a, b,c" -> a, b, c; blanks around items and empty items are dropped.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // With <=, an empty text or the end after a last comma gets one more pass, which yields an empty
  // item and adds nothing. For "a, b" the passes start at 0 and 2; the next start, 5, is past the
  // size 4 and ends the loop.
  while (start <= text.size()) {
    size_t end = std::min(text.find(',', start), text.size());
    std::string item = text.substr(start, end - start);
    // For an item of blanks alone this finds npos and erases everything; the next line then
    // computes npos + 1, which is 0, and erases from the start of an empty string, which is
    // allowed.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

}  // namespace

// All checks come before the push_back, so a refused policy leaves the catalog untouched. The
// workflow and action lists may be empty; the names they do hold must exist.
Reply policyCreate(Request& request) {
  Organization& organization = request.organization;
  Policy policy{.name = textFlag(request, "policy-name"),
                .workflowIds = splitList(textFlag(request, "workflow-ids", false)),
                .actionIds = splitList(textFlag(request, "action-ids", false)),
                .allowedEntities = splitList(textFlag(request, "allowed-entity", false))};
  requireAbsent(organization.policies, policy.name, "policy");
  // Tested after splitting, so a flag of only commas and blanks, such as " , ", counts as empty
  // too.
  if (policy.allowedEntities.empty()) throw Refusal("a policy needs at least one allowed entity");
  for (const std::string& workflow : policy.workflowIds) {
    existing(organization.workflows, workflow, "workflow");
  }
  for (const std::string& action : policy.actionIds) {
    if (!providesAction(organization, action)) {
      throw Refusal("no action store provides the action \"" + action +
                    "\" (actions are named <store>/<action>)");
    }
  }
  organization.policies.push_back(policy);
  return changedAfterReadingOthers(typed("string", "policy " + policy.name + " created"));
}

Reply policyDelete(Request& request) {
  std::string name = textFlag(request, "policy-name");
  // Turns an unknown name into a refusal; erase alone would remove nothing and the reply would
  // still say deleted.
  existing(request.organization.policies, name, "policy");
  erase(request.organization.policies, name);
  return changed(typed("string", "policy " + name + " deleted"));
}

Reply policyDescribe(Request& request) {
  std::string name = textFlag(request, "policy-name");
  const Policy& policy = existing(request.organization.policies, name, "policy");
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

}  // namespace tavori::devplatform::platform
