/*
 * Turns a JSON document into a Catalog and back, checking fields on the way in and replacing the
 * file as a whole on the way out. loadCatalog hands the file's text to parseCatalog, which builds
 * each organization through readOrganization; saveCatalog writes the text serializeCatalog makes
 * from organizationJson's objects. A bad field surfaces as a FieldError from deep in the reading
 * code, and parseCatalog turns it into a failed Result. Reader and writer share nothing but the
 * key names, so a new field has to be added to both.
 */
#include "catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "fields.h"

namespace tavori::devplatform {

namespace {

using nlohmann::json;
using Ordered = nlohmann::ordered_json;

// The member pointer picks which field counts as the name. Its default is looked up only when a
// call omits it, so an Item without a name member works if the call passes another key.
template <typename Item>
void requireUniqueNames(const std::vector<Item>& items, const std::string& where,
                        std::string Item::*key = &Item::name) {
  std::set<std::string> seen;
  for (const Item& item : items) {
    // insert reports false in second when the key is already there. The comparison is exact, so
    // "Key" and "key" are two names.
    if (!seen.insert(item.*key).second)
      fields::wrong(where, "\"" + item.*key + "\" is given twice");
  }
}

Organization readOrganization(const json& object, const std::string& where) {
  fields::requireObject(object, where);
  Organization organization;
  fields::forEach(object, "workflows", where, [&](const json& item, const std::string& at) {
    // parseWorkflow returns its failure as a value; throwing it again as a FieldError sends it to
    // the same catch in parseCatalog as the other field errors.
    Result<Workflow> workflow = parseWorkflow(item, at);
    if (!workflow) throw fields::FieldError(workflow.error().message);
    // Optional in a workflow file, a catalog's workflow needs its name (missing or empty).
    if (workflow->name.empty()) fields::text(item, "name", at, true);
    organization.workflows.push_back(std::move(*workflow));
  });
  fields::forEach(object, "action_stores", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    // Values are matched to the struct's fields by position, so their order here matters.
    organization.actionStores.push_back(
        {fields::text(item, "name", at, true), fields::text(item, "image_url", at),
         fields::text(item, "path", at), fields::texts(item, "actions", at)});
  });
  fields::forEach(object, "policies", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    organization.policies.push_back(
        {fields::text(item, "name", at, true), fields::texts(item, "workflow_ids", at),
         fields::texts(item, "action_ids", at), fields::texts(item, "allowed_entities", at)});
  });
  fields::forEach(object, "secrets", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    organization.secrets.push_back({fields::text(item, "name", at, true),
                                    fields::text(item, "value", at),
                                    fields::text(item, "created_by", at)});
  });
  fields::forEach(object, "integrations", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    Integration integration{fields::text(item, "type", at, true), fields::text(item, "status", at),
                            fields::text(item, "config", at)};
    // The default is stored in the item, so a later save writes "disabled" out even where the
    // document left the status empty.
    if (integration.status.empty()) integration.status = "disabled";
    if (integration.status != "enabled" && integration.status != "disabled") {
      fields::wrong(at, "\"status\" must be \"enabled\" or \"disabled\"");
    }
    organization.integrations.push_back(std::move(integration));
  });
  fields::forEach(object, "events", where, [&](const json& item, const std::string& at) {
    fields::requireObject(item, at);
    // The workflow names are kept as given, not looked up among organization.workflows.
    organization.events.push_back({fields::text(item, "name", at, true),
                                   fields::text(item, "webhook", at),
                                   fields::texts(item, "workflows", at)});
  });
  // Duplicates are looked for once all the lists are read, so a malformed item is reported ahead
  // of a repeated name.
  requireUniqueNames(organization.workflows, where + ".workflows");
  requireUniqueNames(organization.actionStores, where + ".action_stores");
  requireUniqueNames(organization.policies, where + ".policies");
  requireUniqueNames(organization.secrets, where + ".secrets");
  // An integration is named by its type: a second one of a type could never be reached.
  requireUniqueNames(organization.integrations, where + ".integrations", &Integration::type);
  requireUniqueNames(organization.events, where + ".events");
  return organization;
}

Ordered organizationJson(const Organization& organization) {
  // Starting from an explicit array makes an empty list come out as [] and not null; the same
  // holds for the lists below.
  Ordered workflows = Ordered::array();
  for (const Workflow& workflow : organization.workflows) workflows.push_back(toJson(workflow));
  Ordered stores = Ordered::array();
  for (const ActionStore& store : organization.actionStores) {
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
    secrets.push_back(
        {{"name", secret.name}, {"value", secret.value}, {"created_by", secret.createdBy}});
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

std::string errnoText() { return std::strerror(errno); }

}  // namespace

Result<Catalog> parseCatalog(std::string_view text) {
  Result<json> parsed = fields::parseDocument(text);
  if (!parsed) return fail("not a JSON document");
  const json& document = *parsed;
  try {
    fields::requireObject(document, "the data");
    auto organizations = document.find("organizations");
    if (organizations == document.end() || !organizations->is_object()) {
      // The loop below dereferences the iterator, so this relies on fields::wrong not returning.
      fields::wrong("the data", "\"organizations\" must be an object");
    }
    Catalog catalog;
    for (const auto& [name, object] : organizations->items()) {
      if (name.empty()) fields::wrong("organizations", "an organization name is empty");
      catalog.organizations[name] = readOrganization(object, "organizations." + name);
    }
    return catalog;
  } catch (const fields::FieldError& error) {
    return fail(error.what());
  }
}

Result<Catalog> loadCatalog(const std::string& path) {
  // A directory opens as a stream and reads as nothing, which would pass for a broken file.
  std::error_code ignored;
  // With an error code passed, a path that cannot be examined counts as no directory, and opening
  // it below reports the reason.
  if (std::filesystem::is_directory(path, ignored)) {
    return fail("cannot read " + path + ": " + std::strerror(EISDIR));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot read " + path + ": " + errnoText());
  std::ostringstream text;
  text << file.rdbuf();
  Result<Catalog> catalog = parseCatalog(text.str());
  if (!catalog) return fail(path + ": " + catalog.error().message);
  return catalog;
}

std::string serializeCatalog(const Catalog& catalog) {
  // An explicit object keeps a catalog without organizations readable: it is written as {}, while
  // null would be refused by parseCatalog.
  Ordered organizations = Ordered::object();
  for (const auto& [name, organization] : catalog.organizations) {
    organizations[name] = organizationJson(organization);
  }
  return Ordered{{"organizations", organizations}}.dump(2) + "\n";
}

// The new text goes to a temporary file that is renamed over the target at the end, so a reader of
// the path finds the old catalog or the new one, not half of either.
Result<void> saveCatalog(const Catalog& catalog, const std::string& path) {
  std::filesystem::path target(path);
  std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
  // The temporary file sits in the target's own directory because a rename cannot cross file
  // systems. For data/catalog.json the template is data/.catalog.json.XXXXXX, and mkstemp replaces
  // the X's in this string, which later names the file to rename or remove.
  std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(temporary.data());
  if (fd < 0) return fail("cannot create a temporary file beside " + path + ": " + errnoText());
  std::string text = serializeCatalog(catalog);
  const char* data = text.data();
  size_t left = text.size();
  // The file holds secret values, so access is limited to its owner before the first byte is
  // written. The mode of the file being replaced is not carried over.
  bool ok = fchmod(fd, 0600) == 0;
  // write may take only part of the data, so the loop moves on by what was taken. A signal that
  // interrupts it before any byte is written just leads to another try.
  while (ok && left > 0) {
    ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) {
      data += written;
      left -= static_cast<size_t>(written);
    }
  }
  // The contents must be on disk before the rename; otherwise a crash could leave the catalog's
  // name on an incomplete file.
  ok = ok && fsync(fd) == 0;
  // The reason is saved now because close may change errno. The descriptor is closed on failure
  // too, but an error from close counts only if nothing failed earlier.
  std::string reason = ok ? "" : errnoText();
  if (close(fd) != 0 && ok) {
    ok = false;
    reason = errnoText();
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    reason = errnoText();
  }
  if (!ok) {
    // On this path the rename has not happened, so the previous catalog stays as it was and only
    // the temporary file goes.
    unlink(temporary.c_str());
    return fail("cannot write " + path + ": " + reason);
  }
  // The rename itself reaches the disk with the directory.
  if (int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY); dirFd >= 0) {
    // The result is not checked: the new catalog is already in place under its name, so the save
    // still reports success.
    fsync(dirFd);
    close(dirFd);
  }
  return {};
}

}  // namespace tavori::devplatform
