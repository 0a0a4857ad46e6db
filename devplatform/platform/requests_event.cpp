// The event requests of the local platform.

#include "requests.h"

namespace tavori::devplatform::platform {

using catalog::Event;

// Answers lookups of one event and the list of event names straight from the organization's
// catalog, which it only reads; an unknown event name is a refusal, an empty catalog an empty
// list.
Reply eventGet(Request& request) {
  std::string name = textFlag(request, "event-name");
  const Event& event = existing(request.organization.events, name, "event");
  return typed(
      "dict",
      {{"trigger_name", event.name}, {"workflows", event.workflows}, {"webhook", event.webhook}});
}

Reply eventList(Request& request) {
  Json names = Json::array();
  for (const Event& event : request.organization.events) names.push_back(event.name);
  return typed("list", names, "event");
}

}  // namespace tavori::devplatform::platform
