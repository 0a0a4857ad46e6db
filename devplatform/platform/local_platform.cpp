/*
 * Turns one request into one encoded reply. LocalPlatform::handle() takes the organization from
 * the subject and lets admit() check the payload, the sign-in and the route. It then loops: read a
 * snapshot, run the handler on a copy, write the copy back if the handler changed it, and start
 * again from a fresh read if the write met another change. A handler can therefore run up to 50
 * times for one request, and effects it has outside its copy would be repeated. Checks and
 * handlers give up by throwing Refusal, which refusedIfThrown() turns into a failure reply.
 */
#include "local_platform.h"

#include <chrono>
#include <cstdio>
#include <expected>
#include <memory>

#include "common/thrown_as_result.h"
#include "json/json.h"
#include "token.h"

namespace tavori::devplatform::platform {

using catalog::Organization;
using store::Check;
using store::Snapshot;
using store::WriteOutcome;

namespace {

constexpr const char* kNotSignedIn =
    "not signed in to this local platform: run tavori-cli auth to sign in";
constexpr const char* kSignInNotOurs =
    "the sign-in was not issued by this local platform (or its signing key has changed since): "
    "run tavori-cli auth to sign in again";
constexpr const char* kSignInExpired =
    "the sign-in has expired: run tavori-cli auth to sign in again";

using Handler = Reply (*)(Request&);
struct Route {
  std::string_view command;
  std::string_view subcommand;
  Handler handler;
};

// admit() searches this from the top and takes the first match; the pairs are distinct, so the
// order of the rows does not matter. A handler without a row here cannot be reached by a request.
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
  // Invalid UTF-8, which an error text may repeat from elsewhere, is replaced instead of making
  // dump() throw. handle() encodes outside refusedIfThrown(), so an exception here would escape to
  // its caller.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A missing member and one of another type are refused alike; an empty text passes.
std::string textMember(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    throw Refusal(std::string("the request's input has no text \"") + key + "\"");
  }
  return found->get<std::string>();
}

// Building a JSON string does not check its bytes, but dump() in its default strict mode throws
// type_error on invalid UTF-8, so a trial dump is the test.
bool isUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

int64_t secondsSinceEpoch() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Lets in a request whose "auth_token" this platform signed, unexpired, for the organization of
// the subject it arrived on, and returns whom it names. The refusals say what to do and never
// repeat the token.
Identity checkSignIn(const nlohmann::json& input, const std::string& organizationName,
                     const std::string& signingKey) {
  auto token = input.find("auth_token");
  // The type is tested before get_ref, which throws on a value that is not a string. Missing, of
  // another type and empty all count as not signed in.
  if (token == input.end() || !token->is_string() || token->get_ref<const std::string&>().empty()) {
    throw Refusal(kNotSignedIn);
  }
  std::expected<Identity, TokenFault> identity =
      verifyToken(token->get_ref<const std::string&>(), signingKey, secondsSinceEpoch());
  if (!identity) {
    // Faults other than expiry share one text, so the client is not told which of them it was.
    throw Refusal(identity.error() == TokenFault::Expired ? kSignInExpired : kSignInNotOurs);
  }
  // Compared only after the signature has been verified, so the name is the one that was signed. A
  // good token for "acme" is still refused on the subject "beta.temporal/starter".
  if (identity->organization != organizationName) {
    throw Refusal("the sign-in is for the organization \"" + identity->organization + "\", not \"" +
                  organizationName + "\": run tavori-cli auth to sign in again");
  }
  return std::move(*identity);
}

}  // namespace

Reply refuse(const std::string& error) { return Reply{.success = false, .error = error}; }

// An empty `fields` or `resourceName` is left out of the response altogether, not sent as an empty
// value.
Reply typed(const std::string& type, Json payload, const std::string& resourceName,
            std::vector<std::string> fields) {
  Json response = {{"response", std::move(payload)}, {"type", type}};
  if (!fields.empty()) response["fields"] = std::move(fields);
  if (!resourceName.empty()) response["resource_name"] = resourceName;
  return Reply{.response = std::move(response)};
}

std::string textFlag(const Request& request, const char* key, bool nonEmpty) {
  // admit() hands on the flags as they were sent, or null when there were none, so they may not be
  // an object; that reads as a missing flag, and so does a value that is not text.
  auto found = request.flags.is_object() ? request.flags.find(key) : request.flags.end();
  if (found == request.flags.end() || !found->is_string()) {
    throw Refusal(std::string("the flag \"") + key + "\" is missing");
  }
  std::string value = found->get<std::string>();
  if (nonEmpty && value.empty()) throw Refusal(std::string("the flag \"") + key + "\" is empty");
  return value;
}

namespace {

// A change that keeps meeting other changes is refused rather than tried for ever.
constexpr int kAttempts = 50;

// What a request asks for, once it is let in.
struct Asked {
  Handler handler;
  // Stays as default-constructed for "auth get_url", which skips the sign-in check.
  Identity user;
  nlohmann::json flags;
};

// The order matters: the depth is checked before parsing, and the sign-in before the route is
// looked up, so an unknown command without a valid token is answered with the sign-in refusal.
Asked admit(const std::string& organizationName, std::string_view payload,
            const std::string& signingKey) {
  // It names a catalog entry and goes into tokens and the state file: JSON text, UTF-8 only.
  if (!isUtf8(organizationName)) {
    throw Refusal("the organization name in the request's subject is not valid UTF-8");
  }
  // Walking a deeper value (copying its flags) could exhaust the stack.
  if (tavori::json::tooDeep(payload)) throw Refusal("the request is nested too deeply");
  Result<nlohmann::json> envelope = tavori::json::parse(payload);
  if (!envelope) throw Refusal("the request is not JSON");
  auto input = envelope->is_object() ? envelope->find("input") : envelope->end();
  if (input == envelope->end() || !input->is_object()) {
    throw Refusal("the request has no \"input\" object");
  }
  std::string command = textMember(*input, "command");
  std::string subcommand = textMember(*input, "subcommand");
  // Signing in is the one thing that needs no sign-in.
  Identity user;
  // Both names must match: "auth" with another subcommand still needs a token.
  if (command != "auth" || subcommand != "get_url") {
    user = checkSignIn(*input, organizationName, signingKey);
  }
  for (const Route& route : kRoutes) {
    if (route.command == command && route.subcommand == subcommand) {
      return {route.handler, std::move(user), input->value("flags", nlohmann::json())};
    }
  }
  throw Refusal("unknown request: command \"" + command + "\" with subcommand \"" + subcommand +
                "\"");
}

// The reply that `handling` makes, or the refusal it threw: a request of a shape nobody foresaw
// (a JSON value of another type than a handler reads) is refused too, never the end of the
// platform.
template <typename Handling>
Reply refusedIfThrown(Handling handling) {
  Result<Reply> reply = common::thrownAsResult<Refusal>([&]() -> Reply {
    try {
      return handling();
    } catch (const nlohmann::json::exception& error) {
      // Turned into a Refusal because that is the type thrownAsResult is asked to catch here.
      throw Refusal(std::string("the request could not be handled: ") + error.what());
    }
  });
  return reply ? std::move(*reply) : refuse(reply.error().message);
}

Reply notStored(const std::string& why) {
  std::fprintf(stderr, "tavori-devplatform: %s\n", why.c_str());
  return refuse("the change could not be stored: " + why);
}

}  // namespace

LocalPlatform::Answer LocalPlatform::handle(std::string_view subject, std::string_view payload) {
  // "acme.temporal/starter" gives "acme"; a subject without a dot is taken whole, as find() then
  // returns npos.
  std::string organizationName(subject.substr(0, subject.find('.')));
  Reply reply = refusedIfThrown([&]() -> Reply {
    // Done once, before the loop: a token that expires between two attempts does not stop the
    // request.
    Asked asked = admit(organizationName, payload, settings_.signingKey);
    for (int attempt = 1;; ++attempt) {
      Result<Snapshot> before = store_->read(organizationName);
      if (!before) {
        std::fprintf(stderr, "tavori-devplatform: %s\n", before.error().message.c_str());
        return refuse("the catalog could not be read: " + before.error().message);
      }
      // The handler works on a copy: a refused request changes nothing, even if it had begun to.
      Organization organization = before->organization;
      Request request{.organizationName = organizationName,
                      .userEmail = asked.user.email,
                      .flags = asked.flags,
                      .organization = organization,
                      .settings = settings_};
      Reply handled = asked.handler(request);
      if (!handled.success || !handled.changed) return handled;
      // The handler chooses the check: with decidedOnOthers the write is checked against the whole
      // snapshot it read, otherwise against the written items alone.
      Result<WriteOutcome> written =
          store_->write(organizationName, *before, organization,
                        handled.decidedOnOthers ? Check::WholeRead : Check::WrittenItems);
      // A store error ends the request at once; only a conflict with another change leads to a new
      // attempt.
      if (!written) return notStored(written.error().message);
      if (*written == WriteOutcome::Stored) return handled;
      // Attempts count from 1, so the 50th conflicting write is the last and no further read
      // follows it.
      if (attempt >= kAttempts) {
        return notStored("it met other changes " + std::to_string(kAttempts) + " times");
      }
    }
  });
  return {encode(reply), reply.success ? reply.publish : std::nullopt};
}

}  // namespace tavori::devplatform::platform
