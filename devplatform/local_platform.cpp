/*
 * Answers NATS requests from an in-memory catalog. runLocal passes each message to
 * LocalPlatform::handle, which takes the organization from the subject, finds the handler in
 * kRoutes by command and subcommand, and encodes its Reply as JSON. A Refusal thrown on the way
 * becomes an error reply. A change is saved before the reply is encoded and rolled back when
 * saving fails, and a message to publish goes out after the reply.
 */
#include "local_platform.h"

#include <cstdio>
#include <memory>

#include "channel/nats_errors.h"
#include "publish.h"
#include "serve.h"

namespace tavori::devplatform {

namespace {

using Handler = Reply (*)(Request&);
// A handler is a plain function without an object of its own: the organization, flags and settings
// it works on come in the Request.
struct Route {
  std::string_view command;
  std::string_view subcommand;
  Handler handler;
};

// A pair without a row here is refused as an unknown request, so a new request kind needs one. The
// order of rows does not matter while pairs are unique; of two equal pairs the later would win,
// because the search in handle does not stop at a match.
constexpr Route kRoutes[] = {
    {"action", "execute", actionExecute},
    {"action-store", "add", actionStoreAdd},
    {"action-store", "delete", actionStoreDelete},
    {"action-store", "describe", actionStoreDescribe},
    {"action-store", "list", actionStoreList},
    {"auth", "get_url", authGetUrl},
    {"event", "get", eventGet},
    {"event", "list", eventList},
    {"integration", "disable", integrationDisable},
    {"integration", "enable", integrationEnable},
    {"integration", "list", integrationList},
    {"policy", "create", policyCreate},
    {"policy", "delete", policyDelete},
    {"policy", "describe", policyDescribe},
    {"policy", "list", policyList},
    {"repo", "sync", repoSync},
    {"secret", "create", secretCreate},
    {"secret", "delete", secretDelete},
    {"secret", "describe", secretDescribe},
    {"secret", "list", secretList},
    {"workflow", "delete", workflowDelete},
    {"workflow", "describe", workflowDescribe},
    {"workflow", "execute", workflowExecute},
    {"workflow", "launch", workflowLaunch},
    {"workflow", "list", workflowList},
    {"workflow", "upload", workflowUpload},
    {"workflow", "validate", workflowValidate},
};

std::string encode(const Reply& reply) {
  Json message = reply.success ? Json{{"success", true}, {"response", reply.response}}
                               : Json{{"success", false}, {"error", reply.error}};
  // Invalid UTF-8 in a reply is written as replacement characters. The strict default would throw
  // instead, and this runs outside the try block of handle.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An empty string passes here and is then refused by the route lookup, as no row has an empty
// name.
std::string textMember(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    throw Refusal(std::string("the request's input has no text \"") + key + "\"");
  }
  return found->get<std::string>();
}

}  // namespace

Reply refuse(const std::string& error) { return Reply{.success = false, .error = error}; }

// In a successful reply the payload ends up two levels deep, under response within response, with
// its type beside it. The members fields and resource_name are left out when empty, so a client
// sees no difference between empty and not given.
Reply typed(const std::string& type, Json payload, const std::string& resourceName,
            std::vector<std::string> fields) {
  Json response = {{"response", std::move(payload)}, {"type", type}};
  if (!fields.empty()) response["fields"] = std::move(fields);
  if (!resourceName.empty()) response["resource_name"] = resourceName;
  return Reply{.response = std::move(response)};
}

std::string textFlag(const Request& request, const char* key, bool nonEmpty) {
  // The flags are null when the request carried none. The end iterator then stands for not found,
  // so the sender gets the same refusal as for a missing key or a value that is not text.
  auto found = request.flags.is_object() ? request.flags.find(key) : request.flags.end();
  if (found == request.flags.end() || !found->is_string()) {
    throw Refusal(std::string("the flag \"") + key + "\" is missing");
  }
  std::string value = found->get<std::string>();
  if (nonEmpty && value.empty()) throw Refusal(std::string("the flag \"") + key + "\" is empty");
  return value;
}

LocalPlatform::Answer LocalPlatform::handle(std::string_view subject, std::string_view payload) {
  // The name is the part before the first dot: "acme.temporal/starter" gives "acme". A subject
  // without a dot is taken whole.
  std::string organizationName(subject.substr(0, subject.find('.')));
  Organization& organization = catalog_.organizations[organizationName];
  // The handler edits the organization in place, through a reference into catalog_, so this copy
  // has to be made before it runs; it is what a failed save puts back.
  Organization before = organization;
  Reply reply;
  try {
    // With exceptions turned off, bad text gives a discarded value. A parse exception would not be
    // a Refusal and would pass the catch below.
    nlohmann::json envelope = nlohmann::json::parse(payload, nullptr, false);
    if (envelope.is_discarded()) throw Refusal("the request is not JSON");
    // An envelope that is valid JSON but no object, such as a list, is treated like one without
    // input.
    auto input = envelope.is_object() ? envelope.find("input") : envelope.end();
    if (input == envelope.end() || !input->is_object()) {
      throw Refusal("the request has no \"input\" object");
    }
    std::string command = textMember(*input, "command");
    std::string subcommand = textMember(*input, "subcommand");
    const Route* route = nullptr;
    for (const Route& candidate : kRoutes) {
      if (candidate.command == command && candidate.subcommand == subcommand) route = &candidate;
    }
    if (route == nullptr) {
      throw Refusal("unknown request: command \"" + command + "\" with subcommand \"" + subcommand +
                    "\"");
    }
    Request request{.organizationName = organizationName,
                    .flags = input->value("flags", nlohmann::json()),
                    .organization = organization,
                    .settings = settings_};
    reply = route->handler(request);
  } catch (const Refusal& refusal) {
    reply = refuse(refusal.what());
  }
  // Saving comes before the reply is encoded, so a success is not reported for a change that
  // failed to reach the file. Without a state path, changes live in memory only.
  if (reply.changed && statePath_) {
    Result<void> saved = saveCatalog(catalog_, *statePath_);
    if (!saved) {
      organization = std::move(before);
      std::fprintf(stderr, "tavori-devplatform: %s\n", saved.error().message.c_str());
      reply = refuse("the change could not be stored: " + saved.error().message);
    }
  }
  // The publication goes along only with a success, so a change that was just undone does not send
  // its message either.
  return {encode(reply), reply.success ? reply.publish : std::nullopt};
}

Result<void> runLocal(natsConnection* connection, LocalPlatform& platform) {
  return serveRequests(connection, [&](natsMsg* message) -> Result<void> {
    const char* replySubject = natsMsg_GetReply(message);
    if (replySubject == nullptr) return {};  // a publication, not a request: nobody to answer
    // The payload's length comes from the message and not from a terminator, since NATS data may
    // contain zero bytes.
    LocalPlatform::Answer answer = platform.handle(
        natsMsg_GetSubject(message),
        {natsMsg_GetData(message), static_cast<size_t>(natsMsg_GetDataLength(message))});
    natsStatus status = natsConnection_Publish(connection, replySubject, answer.reply.data(),
                                               static_cast<int>(answer.reply.size()));
    // A reply that cannot be sent is logged and not returned as an error, so serveRequests does
    // not see it as a failure of this callback.
    if (status != NATS_OK) {
      std::fprintf(stderr, "tavori-devplatform: replying: %s\n",
                   channel::natsErrorText(status).c_str());
    }
    // This comes after the reply, so the client can learn from the reply what to listen for. It is
    // tried even when sending the reply failed.
    if (answer.publish) deliver(connection, *answer.publish);
    return {};
  });
}

}  // namespace tavori::devplatform
