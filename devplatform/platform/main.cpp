// tavori-devplatform: a local stand-in for the Tavori platform's request service.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "channel/connect.h"
#include "json/json.h"
#include "local_loop.h"
#include "local_platform.h"
#include "nats_library.h"
#include "options.h"
#include "script.h"
#include "scripted.h"
#include "sign_in.h"
#include "signing_key.h"
#include "stop_signal.h"
#include "store/bucket_store.h"
#include "store/clustered_buckets.h"
#include "token.h"

namespace tavori::devplatform::platform {

using catalog::Catalog;
using catalog::loadCatalog;
using store::BucketSettings;
using store::BucketStore;
using store::CatalogStore;
using store::checkClusteredBucket;
using store::FileStore;

namespace {

// The shipped catalog is found from where the program is, so that an installed copy and one run
// from its build directory each find their own.
std::filesystem::path executableDirectory(const char* argv0) {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) executable = std::filesystem::absolute(argv0, error);
  return executable.parent_path();
}

constexpr int kExitFailure = 1;

int fatal(const std::string& message) {
  std::fprintf(stderr, "tavori-devplatform: %s\n", message.c_str());
  return kExitFailure;
}

// The state file when it exists (changes kept from an earlier run), else the data file.
Result<Catalog> startingCatalog(const Options& options) {
  std::error_code error;
  if (options.statePath && std::filesystem::exists(*options.statePath, error)) {
    return loadCatalog(*options.statePath);
  }
  return loadCatalog(options.dataPath);
}

// The key file's key, else the one given, else a fresh one that lasts until the next start.
Result<std::string> signingKey(const Options& options) {
  if (options.signingKeyFile) return loadOrCreateSigningKey(*options.signingKeyFile);
  return options.signingKey.empty() ? generateSigningKey() : options.signingKey;
}

// The bucket that replicas share, else the catalog in memory with its state file.
Result<std::unique_ptr<CatalogStore>> catalogStore(const Options& options,
                                                   natsConnection* connection, Catalog catalog) {
  if (!options.kvBucket) {
    return std::make_unique<FileStore>(std::move(catalog), options.statePath);
  }
  BucketSettings settings{.bucket = *options.kvBucket, .replicas = options.kvReplicas};
  TRY(checkClusteredBucket(connection, settings));
  Result<std::unique_ptr<BucketStore>> bucket = BucketStore::open(connection, settings, catalog);
  if (!bucket) return std::unexpected(bucket.error());
  return std::unique_ptr<CatalogStore>(std::move(*bucket));
}

LocalSettings localSettings(const Options& options, std::string signingKey, int signInPort,
                            std::shared_ptr<PendingSignIns> pending) {
  return {.autoApprove = options.autoApprove,
          .signingKey = std::move(signingKey),
          .user = {.email = options.userEmail, .name = options.userName},
          .signInBaseUrl = "http://127.0.0.1:" + std::to_string(signInPort),
          .pending = std::move(pending)};
}

int run(const Options& options) {
  Result<Script> script = options.scriptPath ? loadScript(*options.scriptPath) : Script();
  if (!script) return fatal(script.error().message);
  Result<Catalog> catalog = options.local ? startingCatalog(options) : Catalog();
  if (!catalog) return fatal(catalog.error().message);
  Result<std::string> key = options.local ? signingKey(options) : std::string();
  if (!key) return fatal(key.error().message);

  Result<channel::Connection> connection = channel::connect({.url = options.natsUrl,
                                                             .credsPath = options.credsPath,
                                                             .name = "tavori-devplatform",
                                                             .timeoutMs = 10000});
  if (!connection)
    return fatal("connecting to " + options.natsUrl + ": " + connection.error().message);

  Result<void> done;
  if (options.local) {
    // A page on 127.0.0.1 approves each sign-in (with --auto-approve it says that it was).
    auto pending = std::make_shared<PendingSignIns>();
    std::optional<SignInServer> signInServer;
    int signInPort = options.signInPort;
    Result<int> port = signInServer.emplace(pending, connection->get()).start(options.signInPort);
    if (port) {
      signInPort = *port;
    } else {
      done = std::unexpected(port.error());
    }
    if (done) {
      Result<std::unique_ptr<CatalogStore>> store =
          catalogStore(options, connection->get(), std::move(*catalog));
      if (store) {
        LocalPlatform platform(std::move(*store), localSettings(options, std::move(*key),
                                                                signInPort, std::move(pending)));
        done = runLocal(connection->get(), platform,
                        {.shared = options.kvBucket.has_value(),
                         .workers = options.workers,
                         .clientWait = std::chrono::seconds(options.clientWaitSeconds)});
      } else {
        done = std::unexpected(store.error());
      }
    }
    if (signInServer) signInServer->stop();
  } else {
    done = runScripted(connection->get(), std::move(*script), options.recordPath);
  }
  connection->reset();
  closeNatsLibrary();
  if (!done) return fatal(done.error().message);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace tavori::devplatform::platform

int main(int argc, char** argv) {
  using namespace tavori::devplatform::platform;
  installStopHandlers();
  openNatsLibrary();
  return runCommandLine(
      std::vector<std::string>(argv + 1, argv + argc),
      {.natsUrl = std::getenv("NATS_URL"),
       .signingKey = std::getenv("TAVORI_DEVPLATFORM_SIGNING_KEY"),
       .clientWait = std::getenv("TAVORI_DEVPLATFORM_CLIENT_WAIT")},
      shippedCatalogPath(executableDirectory(argv[0])), [](const Options& options) {
        // Requests, scripts and catalogs may hold values as deep as values may be: they are
        // handled where walking them fits.
        return tavori::json::runWithStackForDeepValues([&options] { return run(options); });
      });
}
