/*
 * Turns the data file's JSON text into a Catalog and back. Reading goes from loadCatalog through
 * parseCatalog to readOrganization, which throws FieldError at the first thing wrong; the public
 * functions hand that back as an Error, so a caller gets a whole catalog or none. Writing goes
 * from saveCatalog through serializeCatalog to organizationJson. The two directions share only the
 * member names, which must stay the same in both, and a member that the reader does not pick up is
 * gone after the next save.
 */
#include "catalog.h"

#include <set>

#include "common/thrown_as_result.h"
#include "fields.h"
#include "fs/files.h"

namespace tavori::devplatform::catalog {

namespace {

using nlohmann::json;
using Ordered = nlohmann::ordered_json;

// `key` picks the member that must differ, so a type without a `name` can pass another one. Names
// are compared exactly: "build" and "Build" may stand together. The first repeated name ends the
// check.
template <typename Item>
void requireUniqueNames(const std::vector<Item>& items, const std::string& where,
                        std::string Item::*key = &Item::name) {
  std::set<std::string> seen;
  for (const Item& item : items) {
    if (!seen.insert(item.*key).second)
      fields::wrong(where, "\"" + item.*key + "\" is given twice");
  }
}

// Throws FieldError, so it is called only inside thrownAsResult. The check for an object comes
// first because a search for a member in an array or a number finds nothing, and such a value
// would pass as an empty organization.
Organization readOrganization(const json& object, const std::string& where) {
  fields::requireObject(object, where);
  Organization organization;
  fields::forEach(object, "workflows", where, [&](const json& item, const std::string& at) {
    // parseWorkflow has already turned its exception into an Error, so the message is thrown again
    // to get out of the callback. It starts with the place already; fields::wrong would put `at`
    // in front a second time.
    Result<Workflow> workflow = parseWorkflow(item, at);
    if (!workflow) throw fields::FieldError(workflow.error().message);
    // Optional in a workflow file, a catalog's workflow needs its name (missing or empty).
    if (workflow->name.empty()) fields::text(item, "name", at, true);
    organization.workflows.push_back(std::move(*workflow));
  });
  fields::forEach(object, "action_stores", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    organization.actionStores.push_back(
        {fields::text(item, "name", at, true), fields::text(item, "image_url", at),
         fields::text(item, "path", at), fields::texts(item, "actions", at)});
  });
  fields::forEach(object, "policies", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    // The members in the braces are read from left to right, so a policy with several mistakes is
    // refused for its name first.
    organization.policies.push_back(
        {fields::text(item, "name", at, true), fields::texts(item, "workflow_ids", at),
         fields::texts(item, "action_ids", at), fields::texts(item, "allowed_entities", at)});
  });
  fields::forEach(object, "secrets", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    // Read into a local before the value is checked, so a missing name is reported ahead of a
    // malformed value.
    std::string name = fields::text(item, "name", at, true);
    // An older state file's values are checked as before, and dropped: the next write leaves
    // them out.
    fields::text(item, "value", at);
    organization.secrets.push_back({std::move(name), fields::text(item, "created_by", at)});
  });
  fields::forEach(object, "integrations", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    Integration integration{fields::text(item, "type", at, true), fields::text(item, "status", at),
                            fields::text(item, "config", at)};
    // An absent, null or empty status becomes "disabled" before the check below, which would
    // otherwise refuse it. The next write then states the status outright.
    if (integration.status.empty()) integration.status = "disabled";
    if (integration.status != "enabled" && integration.status != "disabled") {
      fields::wrong(at, "\"status\" must be \"enabled\" or \"disabled\"");
    }
    organization.integrations.push_back(std::move(integration));
  });
  fields::forEach(object, "events", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    organization.events.push_back({fields::text(item, "name", at, true),
                                   fields::text(item, "webhook", at),
                                   fields::texts(item, "workflows", at)});
  });
  // Duplicates are looked for once all the lists are read, so a malformed member in a later list
  // is reported before a repeated name in an earlier one. A refusal names the list, not the
  // element: organizations.acme.policies: "ops" is given twice.
  requireUniqueNames(organization.workflows, where + ".workflows");
  requireUniqueNames(organization.actionStores, where + ".action_stores");
  requireUniqueNames(organization.policies, where + ".policies");
  requireUniqueNames(organization.secrets, where + ".secrets");
  // An integration is named by its type: a second one of a type could never be reached.
  requireUniqueNames(organization.integrations, where + ".integrations", &Integration::type);
  requireUniqueNames(organization.events, where + ".events");
  return organization;
}

}  // namespace

// The ordered JSON type keeps members in the order they are added, so the same organization gives
// the same text every time. Each list starts as an explicit array, because one without items must
// come out as [] and not as null.
Ordered organizationJson(const Organization& organization) {
  Ordered workflows = Ordered::array();
  for (const Workflow& workflow : organization.workflows) workflows.push_back(toJson(workflow));
  Ordered stores = Ordered::array();
  for (const ActionStore& store : organization.actionStores) {
    // Braces holding pairs that begin with a string make a JSON object, so this appends one object
    // with four members.
    stores.push_back({{"name", store.name},
                      {"image_url", store.imageUrl},
                      {"path", store.path},
                      {"actions", store.actions}});
  }
  Ordered policies = Ordered::array();
  for (const Policy& policy : organization.policies) {
    policies.push_back({{"name", policy.name},
                        {"workflow_ids", policy.workflowIds},
                        {"action_ids", policy.actionIds},
                        {"allowed_entities", policy.allowedEntities}});
  }
  Ordered secrets = Ordered::array();
  for (const Secret& secret : organization.secrets) {
    secrets.push_back({{"name", secret.name}, {"created_by", secret.createdBy}});
  }
  Ordered integrations = Ordered::array();
  for (const Integration& integration : organization.integrations) {
    integrations.push_back({{"type", integration.type},
                            {"status", integration.status},
                            {"config", integration.config}});
  }
  Ordered events = Ordered::array();
  for (const Event& event : organization.events) {
    events.push_back(
        {{"name", event.name}, {"webhook", event.webhook}, {"workflows", event.workflows}});
  }
  return {{"workflows", workflows}, {"action_stores", stores},      {"policies", policies},
          {"secrets", secrets},     {"integrations", integrations}, {"events", events}};
}

// `where` becomes the start of the error text, as in acme.events[0]: "name" is missing.
Result<Organization> parseOrganization(const json& object, const std::string& where) {
  return common::thrownAsResult<fields::FieldError>(
      [&] { return readOrganization(object, where); });
}

// The parser's own reason is replaced by one fixed text; errors in the content keep their place.
Result<Catalog> parseCatalog(std::string_view text) {
  Result<json> parsed = fields::parseDocument(text);
  if (!parsed) return fail("not a JSON document");
  const json& document = *parsed;
  return common::thrownAsResult<fields::FieldError>([&] {
    fields::requireObject(document, "the data");
    auto organizations = document.find("organizations");
    // Unlike the lists inside an organization, this member may not be absent or null. An empty
    // catalog is written {"organizations": {}}.
    if (organizations == document.end() || !organizations->is_object()) {
      fields::wrong("the data", "\"organizations\" must be an object");
    }
    Catalog catalog;
    for (const auto& [name, object] : organizations->items()) {
      if (name.empty()) fields::wrong("organizations", "an organization name is empty");
      // The name goes into the place, so an error deep inside reads like
      // organizations.acme.workflows[2].steps[0]: "action" is missing.
      catalog.organizations[name] = readOrganization(object, "organizations." + name);
    }
    return catalog;
  });
}

// Both kinds of failure name the path, since parseCatalog knows only the text.
Result<Catalog> loadCatalog(const std::string& path) {
  fs::FileResult<std::string> text = fs::readFile(path);
  if (!text) return fail("cannot read " + path + ": " + text.error().message());
  Result<Catalog> catalog = parseCatalog(*text);
  if (!catalog) return fail(path + ": " + catalog.error().message);
  return catalog;
}

std::string serializeCatalog(const Catalog& catalog) {
  // Begun as an object so that a catalog without organizations is written as {}, which
  // parseCatalog accepts; a null there would be refused on the next load. The map hands over the
  // names in sorted order.
  Ordered organizations = Ordered::object();
  for (const auto& [name, organization] : catalog.organizations) {
    organizations[name] = organizationJson(organization);
  }
  return Ordered{{"organizations", organizations}}.dump(2) + "\n";
}

// The text is complete before the file is touched. A temporary file that cannot be created gets
// its own message, because the trouble then lies beside the path and not with the file itself.
Result<void> saveCatalog(const Catalog& catalog, const std::string& path) {
  fs::FileResult<void> written =
      fs::writeFileAtomically(path, serializeCatalog(catalog), fs::Placing::Replace);
  if (written) return {};
  if (written.error().step == fs::FileFault::CreateTemporary) {
    return fail("cannot create a temporary file beside " + path + ": " + written.error().message());
  }
  return fail("cannot write " + path + ": " + written.error().message());
}

}  // namespace tavori::devplatform::catalog
