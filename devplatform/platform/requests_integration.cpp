// The integration requests of the local platform.

#include "requests.h"

namespace tavori::devplatform::platform {

using catalog::Integration;

namespace {

// Switches an organization's integrations on and off and lists them. Both switches find their
// entry by type through one helper, which returns a reference into the catalog, so assigning to it
// is the change itself. Entries are not added or removed here: an unknown type is refused with the
// list of known ones.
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

}  // namespace

Reply integrationEnable(Request& request) {
  Integration& integration = integrationOf(request);
  // Read before the status is set: a missing flag throws here and leaves the integration as it
  // was.
  integration.config = textFlag(request, "integration-config", false);
  integration.status = "enabled";
  return changed(typed("string", "integration " + integration.type + " enabled"));
}

Reply integrationDisable(Request& request) {
  Integration& integration = integrationOf(request);
  // The config stays in place; only enabling replaces it.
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

}  // namespace tavori::devplatform::platform
