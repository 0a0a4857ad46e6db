#pragma once

// The local platform's data: one catalog per organization, read from a JSON data file and, with
// a state file, written back after every change. The format is described in
// devplatform/README.md.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "workflow_format.h"

namespace tavori::devplatform::catalog {

struct ActionStore {
  std::string name;
  std::string imageUrl;
  std::string path;
  std::vector<std::string> actions;
};

struct Policy {
  std::string name;
  std::vector<std::string> workflowIds;
  std::vector<std::string> actionIds;
  std::vector<std::string> allowedEntities;
};

// A secret's name and author. Its value is never kept: nothing reads it back, and a value
// that a user tries here must not stay on disk in the clear.
struct Secret {
  std::string name;
  std::string createdBy;
};

struct Integration {
  std::string type;
  std::string status;  // "enabled" or "disabled"
  std::string config;
};

struct Event {
  std::string name;
  std::string webhook;
  std::vector<std::string> workflows;
};

struct Organization {
  std::vector<Workflow> workflows;
  std::vector<ActionStore> actionStores;
  std::vector<Policy> policies;
  std::vector<Secret> secrets;
  std::vector<Integration> integrations;
  std::vector<Event> events;
};

struct Catalog {
  std::map<std::string, Organization> organizations;
};

Result<Catalog> parseCatalog(std::string_view text);
Result<Catalog> loadCatalog(const std::string& path);

// The whole catalog in the data file format (secrets without values).
std::string serializeCatalog(const Catalog& catalog);

// One organization in the data file format, and back; `where` names it in a refusal.
nlohmann::ordered_json organizationJson(const Organization& organization);
Result<Organization> parseOrganization(const nlohmann::json& object, const std::string& where);

// Replaces the file atomically (fs::writeFileAtomically), owner-only.
Result<void> saveCatalog(const Catalog& catalog, const std::string& path);

// The item named `name`, or null.
template <typename Item>
Item* findNamed(std::vector<Item>& items, std::string_view name) {
  for (Item& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

}  // namespace tavori::devplatform::catalog
