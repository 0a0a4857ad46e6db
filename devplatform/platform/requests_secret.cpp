// The secret requests of the local platform. No secret value is kept.

#include "requests.h"

namespace tavori::devplatform::platform {

using catalog::Secret;

// Keeps a record of an organization's secrets by name and creator. Creating one takes the creator
// from the email claim of the request's token, not from a flag, and refuses a name already in use,
// so there is no updating in place. Describe and list only read the catalog.
Reply secretCreate(Request& request) {
  Secret secret{.name = textFlag(request, "secret-name"), .createdBy = request.userEmail};
  textFlag(request, "secret-value", false);  // checked as any flag is, and never kept
  requireAbsent(request.organization.secrets, secret.name, "secret");
  request.organization.secrets.push_back(secret);
  return changed(typed("string", "secret " + secret.name + " created"));
}

Reply secretDelete(Request& request) {
  std::string name = textFlag(request, "secret-name");
  // Needed for its refusal: erase says nothing about a name it did not find.
  existing(request.organization.secrets, name, "secret");
  erase(request.organization.secrets, name);
  return changed(typed("string", "secret " + name + " deleted"));
}

Reply secretDescribe(Request& request) {
  std::string name = textFlag(request, "secret-name");
  const Secret& secret = existing(request.organization.secrets, name, "secret");
  return typed("dict", {{"name", secret.name}, {"created_by", secret.createdBy}});
}

Reply secretList(Request& request) {
  Json names = Json::array();
  for (const Secret& secret : request.organization.secrets) names.push_back(secret.name);
  return typed("list", names, "secret");
}

}  // namespace tavori::devplatform::platform
