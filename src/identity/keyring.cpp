/*
 * Keeps a sign-in as one Secret Service item, through a libsecret that is opened at run time.
 * `lookup` and `store` pass their work to `withinBound`, which runs it on a separate thread and
 * stops waiting after a time limit. There the work opens the service, refuses a locked keyring
 * instead of prompting, and finds or replaces the item by application and state directory. The
 * credentials and token travel as one JSON text, written by `encodeSecret` and checked by
 * `decodeSecret`.
 */
#include "identity/keyring.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "identity/profile.h"
#include "json/json.h"

namespace tavori::identity::keyring {

namespace {

// Part of the key that items are found by: with another value, sign-ins already stored would no
// longer be found.
constexpr const char* kApplication = "tavori-cli";
constexpr const char* kLibrary = "libsecret-1.so.0";

// What the user reads when the keyring cannot serve the command, and how to go on.
constexpr const char* kHowToGoOn =
    "start and unlock a Secret Service in this session (such as gnome-keyring), or unset "
    "TAVORI_CREDENTIAL_STORE to keep the sign-in in files";

// With SECRET_SCHEMA_NONE the schema's name is matched along with the attributes, so renaming it
// also hides existing items. The entry with a null name ends the attribute list.
const SecretSchema kSchema = {"io.tavori.cli.SignIn",
                              SECRET_SCHEMA_NONE,
                              {
                                  {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"state-directory", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// The functions of libsecret and GLib used here, found in the library opened at run time.
struct Library {
  // `decltype` takes the signatures from the headers without evaluating anything, so these fields
  // create no link-time dependency on the library.
  decltype(&secret_service_get_sync) serviceGet;
  decltype(&secret_collection_for_alias_sync) collectionForAlias;
  decltype(&secret_collection_get_locked) collectionLocked;
  decltype(&secret_service_search_sync) search;
  decltype(&secret_item_get_locked) itemLocked;
  decltype(&secret_item_get_secret) itemSecret;
  decltype(&secret_service_store_sync) store;
  decltype(&secret_value_new) valueNew;
  decltype(&secret_value_get) valueGet;
  decltype(&secret_value_unref) valueUnref;
  decltype(&g_hash_table_new) hashTableNew;
  decltype(&g_hash_table_insert) hashTableInsert;
  decltype(&g_hash_table_unref) hashTableUnref;
  decltype(&g_str_hash) strHash;
  decltype(&g_str_equal) strEqual;
  decltype(&g_list_free_full) listFreeFull;
  decltype(&g_object_unref) objectUnref;
  decltype(&g_error_free) errorFree;
  decltype(&g_cancellable_new) cancellableNew;
  decltype(&g_cancellable_cancel) cancellableCancel;
};

// Casts the symbol to the type of the field it fills. Nothing checks that name and field belong
// together, so a mismatched pair would compile and then call through the wrong signature.
template <typename Function>
bool find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

Result<Library> openLibrary() {
  // RTLD_NOW resolves the library's own symbols here, so a broken installation fails at this point
  // and not in the middle of a call. A lookup through this handle also searches the library's
  // dependencies, which is how the GLib functions are found.
  void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return fail(std::string("the keyring needs libsecret (Debian package libsecret-1-0): ") +
                ::dlerror());
  }
  Library lib{};
  bool found = find(handle, "secret_service_get_sync", lib.serviceGet) &&
               find(handle, "secret_collection_for_alias_sync", lib.collectionForAlias) &&
               find(handle, "secret_collection_get_locked", lib.collectionLocked) &&
               find(handle, "secret_service_search_sync", lib.search) &&
               find(handle, "secret_item_get_locked", lib.itemLocked) &&
               find(handle, "secret_item_get_secret", lib.itemSecret) &&
               find(handle, "secret_service_store_sync", lib.store) &&
               find(handle, "secret_value_new", lib.valueNew) &&
               find(handle, "secret_value_get", lib.valueGet) &&
               find(handle, "secret_value_unref", lib.valueUnref) &&
               find(handle, "g_hash_table_new", lib.hashTableNew) &&
               find(handle, "g_hash_table_insert", lib.hashTableInsert) &&
               find(handle, "g_hash_table_unref", lib.hashTableUnref) &&
               find(handle, "g_str_hash", lib.strHash) &&
               find(handle, "g_str_equal", lib.strEqual) &&
               find(handle, "g_list_free_full", lib.listFreeFull) &&
               find(handle, "g_object_unref", lib.objectUnref) &&
               find(handle, "g_error_free", lib.errorFree) &&
               find(handle, "g_cancellable_new", lib.cancellableNew) &&
               find(handle, "g_cancellable_cancel", lib.cancellableCancel);
  if (!found) return fail(std::string("the keyring's library ") + kLibrary + " is incomplete");
  return lib;  // the library stays loaded until the process ends
}

const Result<Library>& library() {
  // Initialised once, even when threads race to it. A failure is kept as well, so the library is
  // not tried again in this process.
  static const Result<Library> lib = openLibrary();
  return lib;
}

// Said in our own words: the library's wording differs between its releases.
std::unexpected<Error> unreachable(const Library& lib, GError* error) {
  // Takes ownership of `error`, which may be null when a call gave no result and no reason.
  if (error != nullptr) lib.errorFree(error);
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* reason = bus == nullptr || *bus == '\0'
                           ? "there is no D-Bus session"
                           : "no Secret Service answers on the D-Bus session";
  return fail(std::string("the keyring cannot be reached (") + reason + "): " + kHowToGoOn);
}

// The Secret Service with its default collection open and unlocked. A collection that is
// locked, or missing, could only be unlocked or made through a prompt.
Result<SecretService*> openService(const Library& lib, GCancellable* cancellable) {
  // On success the caller owns the returned service and must release it; the failure paths after
  // it is obtained release it here.
  GError* error = nullptr;
  SecretService* service = lib.serviceGet(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
  if (service == nullptr) return unreachable(lib, error);
  SecretCollection* collection = lib.collectionForAlias(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
  // The error is checked first because a null collection without an error has another meaning:
  // there is no default collection, which is reported below as locked.
  if (error != nullptr) {
    lib.objectUnref(service);
    return unreachable(lib, error);
  }
  bool locked = collection == nullptr || lib.collectionLocked(collection);
  if (collection != nullptr) lib.objectUnref(collection);
  if (locked) {
    lib.objectUnref(service);
    return fail(std::string("the keyring is locked, and unlocking it would need a prompt: ") +
                kHowToGoOn);
  }
  return service;
}

// The item's attributes; the table points into `stateDirectory`.
GHashTable* attributesFor(const Library& lib, const std::string& stateDirectory) {
  // The table is made without destroy functions, so it borrows its keys and values.
  // `stateDirectory` must outlive it, and releasing the table frees none of the strings.
  GHashTable* attributes = lib.hashTableNew(lib.strHash, lib.strEqual);
  lib.hashTableInsert(attributes, const_cast<char*>("application"),
                      const_cast<char*>(kApplication));
  lib.hashTableInsert(attributes, const_cast<char*>("state-directory"),
                      const_cast<char*>(stateDirectory.c_str()));
  return attributes;
}

template <typename T>
using KeyringCall = std::function<Result<T>(const Library&, GCancellable*)>;

// Runs `call` on a thread of its own and waits for it at most `boundMs`. A call still running
// then is cancelled and left to end by itself: its state is shared with it, so nothing it
// touches is freed under it.
template <typename T>
Result<T> withinBound(KeyringCall<T> call, int64_t boundMs) {
  // A library that cannot be loaded is reported before a thread is started. The reference is to
  // the static in `library()`, so the detached thread can use it after this function has returned.
  const Result<Library>& lib = library();
  if (!lib) return std::unexpected(lib.error());
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<Result<T>> result;
    GCancellable* cancellable = nullptr;
  };
  auto shared = std::make_shared<Shared>();
  shared->cancellable = lib->cancellableNew();
  std::thread([shared, call = std::move(call), &lib = *lib] {
    // The call runs without the mutex, so the waiter can give up while it is blocked. Only the
    // finished result is moved in under the lock.
    Result<T> result = call(lib, shared->cancellable);
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
    shared->finished.notify_one();
  }).detach();

  std::unique_lock lock(shared->mutex);
  // The predicate covers a result that arrived before the wait began as well as spurious wake-ups.
  if (!shared->finished.wait_for(lock, std::chrono::milliseconds(boundMs),
                                 [&] { return shared->result.has_value(); })) {
    lib->cancellableCancel(shared->cancellable);  // the cancellable is left with the thread
    // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, while 1000 ms gives 1999 / 1000 =
    // 1.
    return fail("the keyring did not answer within " + std::to_string((boundMs + 999) / 1000) +
                " s: " + kHowToGoOn);
  }
  // A result means that the call has returned and no longer uses the cancellable, so it can be
  // released here.
  lib->objectUnref(shared->cancellable);
  return std::move(*shared->result);
}

Result<std::optional<StoredIdentity>> lookupNow(const Library& lib, GCancellable* cancellable,
                                                const std::string& stateDirectory) {
  SecretService* service = TRY_VALUE(openService(lib, cancellable));
  GHashTable* attributes = attributesFor(lib, stateDirectory);
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL at most one item comes back, and without SECRET_SEARCH_UNLOCK a
  // locked one stays locked, so no prompt appears.
  GList* items =
      lib.search(service, &kSchema, attributes, SECRET_SEARCH_LOAD_SECRETS, cancellable, &error);
  lib.hashTableUnref(attributes);
  lib.objectUnref(service);
  if (error != nullptr) return unreachable(lib, error);
  // No match and no error means that nobody has signed in for this directory: a success with an
  // empty optional.
  if (items == nullptr) return std::nullopt;

  auto* item = static_cast<SecretItem*>(items->data);
  // The lock state and the secret must be taken before the list is freed, since that releases the
  // item. `itemSecret` returns a reference of its own, so `value` remains valid afterwards.
  bool locked = lib.itemLocked(item);
  SecretValue* value = locked ? nullptr : lib.itemSecret(item);
  lib.listFreeFull(items, lib.objectUnref);
  if (locked) {
    return fail(std::string("the keyring is locked, and unlocking it would need a prompt: ") +
                kHowToGoOn);
  }
  if (value == nullptr) return fail("the keyring gave no secret for the sign-in item");
  // The text belongs to `value`, so it is copied, by its explicit length, before the value is
  // released.
  gsize length = 0;
  const gchar* text = lib.valueGet(value, &length);
  std::string secret(text, length);
  lib.valueUnref(value);
  // An item that cannot be decoded is an error, not an absent sign-in.
  return decodeSecret(secret);
}

Result<void> storeNow(const Library& lib, GCancellable* cancellable,
                      const std::string& stateDirectory, const std::string& secret) {
  SecretService* service = TRY_VALUE(openService(lib, cancellable));
  GHashTable* attributes = attributesFor(lib, stateDirectory);
  // The value holds its own copy of the secret's bytes.
  SecretValue* value =
      lib.valueNew(secret.data(), static_cast<gssize>(secret.size()), "application/json");
  GError* error = nullptr;
  // The item of the same attributes is replaced in one step, or left as it was.
  lib.store(service, &kSchema, attributes, SECRET_COLLECTION_DEFAULT,
            itemLabel(stateDirectory).c_str(), value, cancellable, &error);
  // Everything is released before the error is examined, so success and failure share one cleanup.
  // The error alone decides the outcome.
  lib.valueUnref(value);
  lib.hashTableUnref(attributes);
  lib.objectUnref(service);
  if (error != nullptr) return unreachable(lib, error);
  return {};
}

}  // namespace

// The label is only for display and is not searched by, so changing its wording loses no item. A
// profile named work gives "tavori-cli sign-in (profile work)"; without a profile, or when the
// profile cannot be determined, the directory is shown.
std::string itemLabel(const std::string& stateDirectory) {
  // A profile's directory is recognised by the name the user gave it.
  std::optional<std::string> name = profile().value_or(std::nullopt);
  return "tavori-cli sign-in (" + (name ? "profile " + *name : stateDirectory) + ")";
}

// The directory is captured by copy because the thread may still run after a timeout, when the
// caller's string may be gone.
Result<std::optional<StoredIdentity>> lookup(const std::string& stateDirectory, int64_t boundMs) {
  return withinBound<std::optional<StoredIdentity>>(
      [stateDirectory](const Library& lib, GCancellable* cancellable) {
        return lookupNow(lib, cancellable, stateDirectory);
      },
      boundMs);
}

// The secret is encoded on the caller's thread while the capture is built, so the worker never
// refers to `identity`. Cancelling does not undo a store, so after a timeout the item may hold
// either the old or the new sign-in.
Result<void> store(const std::string& stateDirectory, const StoredIdentity& identity,
                   int64_t boundMs) {
  return withinBound<void>(
      [stateDirectory, secret = encodeSecret(identity)](const Library& lib,
                                                        GCancellable* cancellable) {
        return storeNow(lib, cancellable, stateDirectory, secret);
      },
      boundMs);
}

// The member names must match those `decodeSecret` asks for, or stored sign-ins become unreadable.
std::string encodeSecret(const StoredIdentity& identity) {
  return json::dump(json::Value{{"creds", identity.creds}, {"token", identity.token}});
}

Result<StoredIdentity> decodeSecret(std::string_view secret) {
  Result<json::Value> value = json::parse(secret);
  // Text that does not parse, a value that is not an object and a member that is not a string all
  // give nullopt, and so end in the same message. For example, {"creds": "a", "token": 5} is
  // refused because the token is a number.
  auto text = [&](const char* name) -> std::optional<std::string> {
    if (!value || !value->is_object()) return std::nullopt;
    json::Value member = json::memberOrNull(*value, name);
    if (!member.is_string()) return std::nullopt;
    return member.get<std::string>();
  };
  std::optional<std::string> creds = text("creds");
  std::optional<std::string> token = text("token");
  // The secret itself is never quoted: it holds the seed.
  if (!creds || !token) return fail("the keyring's sign-in item is not one this program wrote");
  return StoredIdentity{std::move(*creds), std::move(*token)};
}

}  // namespace tavori::identity::keyring
