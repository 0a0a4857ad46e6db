/*
 * Rebuilds a catalog from a key-value bucket. The stream's subject list yields the organization
 * tokens, each token is decoded to its name, and the bucket store reads that organization's items.
 * One unreadable token or failed read fails the whole call, so no partial catalog is returned.
 */
#include "bucket_catalog.h"

#include <nats/nats.h>

#include <memory>
#include <set>

#include "bucket_store.h"
#include "channel/nats_errors.h"

namespace tavori::devplatform::store {

using catalog::Catalog;

namespace {

// Lower-case digits are refused, because keyToken writes upper case only.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The organizations that have keys in the bucket, as their tokens; an error when there is no
// such bucket.
Result<std::set<std::string>> organizationTokens(jsCtx* js, const std::string& bucket) {
  std::string stream = "KV_" + bucket;
  std::string keySubjects = "$KV." + bucket + ".";
  std::string filter = keySubjects + ">";
  jsOptions options;
  jsOptions_Init(&options);
  options.Stream.Info.SubjectsFilter = filter.c_str();
  jsStreamInfo* info = nullptr;
  jsErrCode code{};
  natsStatus status = js_GetStreamInfo(&info, js, stream.c_str(), &options, &code);
  if (status == NATS_NOT_FOUND) return fail("there is no bucket " + bucket);
  if (status != NATS_OK) {
    return fail("reading the bucket " + bucket + ": " + channel::natsErrorText(status));
  }
  std::set<std::string> tokens;
  // The subject list is null when no key matches, which leaves the set empty.
  for (int i = 0; info->State.Subjects != nullptr && i < info->State.Subjects->Count; ++i) {
    std::string key = info->State.Subjects->List[i].Subject + keySubjects.size();
    // Item keys are "<organization>.<list>.<name>"; "seed" and the like are the bucket's own.
    size_t dot = key.find('.');
    // "acme.policies.x" gives "acme"; the set keeps one copy however many items an organization
    // has.
    if (dot != std::string::npos) tokens.insert(key.substr(0, dot));
  }
  jsStreamInfo_Destroy(info);
  return tokens;
}

}  // namespace

std::optional<std::string> keyTokenText(const std::string& token) {
  // A lone "=" is the empty name, so it must be caught before the loop, which would reject it as a
  // cut-off escape.
  if (token == "=") return std::string();
  std::string text;
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '=') {
      text += token[i];
      continue;
    }
    // An escape needs two digits after "=": in "a=4", i is 1 and 3 >= 3, so there is no text.
    if (i + 2 >= token.size()) return std::nullopt;
    int high = hexDigit(token[i + 1]);
    int low = hexDigit(token[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "=2E" becomes 2 * 16 + 14 = 46, the dot.
    text += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return text;
}

Result<Catalog> readBucketCatalog(natsConnection* connection, const std::string& bucket) {
  jsCtx* js = nullptr;
  natsStatus status = natsConnection_JetStream(&js, connection, nullptr);
  if (status != NATS_OK) return fail("starting JetStream: " + channel::natsErrorText(status));
  // This must come before the store is opened, since BucketStore::open creates a bucket that is
  // missing.
  Result<std::set<std::string>> tokens = organizationTokens(js, bucket);
  jsCtx_Destroy(js);
  if (!tokens) return std::unexpected(tokens.error());

  // The bucket is there and was seeded: opening it seeds nothing more.
  std::unique_ptr<BucketStore> store =
      TRY_VALUE(BucketStore::open(connection, {.bucket = bucket}, Catalog{}));
  Catalog catalog;
  for (const std::string& token : *tokens) {
    std::optional<std::string> organization = keyTokenText(token);
    if (!organization) {
      return fail("the bucket " + bucket + " holds the organization token " + token +
                  ", which names no organization");
    }
    // The decoded name is passed on, as read encodes it again to form the key prefix.
    catalog.organizations[*organization] = TRY_VALUE(store->read(*organization)).organization;
  }
  return catalog;
}

}  // namespace tavori::devplatform::store
