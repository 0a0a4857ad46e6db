#include "channel/connect.h"

#include <nats/nats.h>
#include <sched.h>
#include <sodium.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "channel/creds.h"
#include "channel/kernel_random.h"
#include "channel/nats_errors.h"
#include "channel/socket_reader.h"
#include "channel/tls_sessions.h"
#include "fs/files.h"

namespace tavori::channel {

// Answers the server's challenge with the creds file's user JWT and the nonce signed with its
// NKey (Ed25519, by libsodium: OpenSSL's first use of a key costs more than the whole rest of a
// request). It lives as long as its connection, which may sign again on a reconnect.
struct Signer {
  std::string jwt;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
  bool signatureHadLeadingZero = false;
  std::string failure;  // why the last signing failed, for the user

  Signer() = default;
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;
  ~Signer() { sodium_memzero(secretKey.data(), secretKey.size()); }
};

void SignerDeleter::operator()(Signer* signer) const { delete signer; }

namespace {

using OwnedSigner = std::unique_ptr<Signer, SignerDeleter>;

// A server that asks for no sign-in sends no nonce: the library still asks for a signature, and
// sends none when it gets none. An empty nonce is no challenge that a signature could answer.
// The library drops a signature whose first byte is zero and the server then refuses the
// connection; such an attempt is abandoned and made again, since a new connection brings a new
// nonce.
natsStatus signNonce(char** customErrTxt, unsigned char** signature, int* signatureLength,
                     const char* nonce, void* closure) {
  auto* signer = static_cast<Signer*>(closure);
  *signature = nullptr;
  *signatureLength = 0;
  if (nonce == nullptr) return NATS_OK;
  auto refuse = [&](const char* reason) {
    signer->failure = reason;
    *customErrTxt = strdup(reason);
    return NATS_ERR;
  };
  if (*nonce == '\0') return refuse("the server sent an empty nonce to sign");

  auto* sig = static_cast<unsigned char*>(std::malloc(crypto_sign_BYTES));
  bool signedOk = sig != nullptr &&
                  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(nonce),
                                       std::strlen(nonce), signer->secretKey.data()) == 0;
  if (!signedOk || sig[0] == 0) {
    signer->signatureHadLeadingZero = signedOk;
    std::free(sig);
    return refuse(signedOk ? "signature begins with a zero byte"
                           : "cannot sign the server's nonce");
  }
  *signature = sig;
  *signatureLength = crypto_sign_BYTES;
  return NATS_OK;
}

natsStatus userJwt(char** userJWT, char** /*customErrTxt*/, void* closure) {
  *userJWT = strdup(static_cast<Signer*>(closure)->jwt.c_str());
  return *userJWT ? NATS_OK : NATS_NO_MEMORY;
}

Result<OwnedSigner> makeSigner(const ConnectOptions& options) {
  Result<std::string> content = options.credsText ? Result<std::string>(*options.credsText)
                                                  : fs::inWords(fs::readFile(options.credsPath));
  if (!content) return fail("nats: cannot read creds file: " + content.error().message);
  UserCredentials creds;
  TRY(parseCredentials(*content, creds));
  if (sodium_init() < 0) return fail("nats: cannot sign the server's nonce");
  OwnedSigner signer(new Signer);
  signer->jwt = creds.jwt;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  crypto_sign_seed_keypair(publicKey.data(), signer->secretKey.data(), creds.seed.data());
  return signer;
}

std::vector<std::string> splitServers(std::string_view url) {
  std::vector<std::string> servers;
  while (!url.empty()) {
    size_t comma = url.find(',');
    std::string_view item = url.substr(0, comma);
    size_t first = item.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      servers.emplace_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
    }
    url = comma == std::string_view::npos ? std::string_view{} : url.substr(comma + 1);
  }
  return servers;
}

// NATS clients take a tls:// URL anywhere in the list as the demand for TLS with every server:
// none is ever spoken to in clear.
bool asksForTls(const std::vector<std::string>& servers) {
  return std::any_of(servers.begin(), servers.end(), [](const std::string& server) {
    return server.size() >= 6 && strncasecmp(server.c_str(), "tls://", 6) == 0;
  });
}

// Opens the library, its threads started on the CPU the caller runs on when asked. They wait,
// for the whole of a command, for work it never gives them; started elsewhere, each start and
// each end at the exit wakes another CPU, which on a virtual machine costs more than the thread
// itself. The caller's own CPUs are given back at once, so that nothing it starts later, a
// browser say, is kept to one CPU.
natsStatus openLibrary(bool besideCaller) {
  cpu_set_t allowed;
  bool kept = false;
  if (besideCaller && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int cpu = sched_getcpu();
    cpu_set_t here;
    CPU_ZERO(&here);
    if (cpu >= 0) CPU_SET(cpu, &here);
    kept = cpu >= 0 && sched_setaffinity(0, sizeof here, &here) == 0;
  }
  // The library's locks spin before they sleep (2,000 tries unless it is opened otherwise). Its
  // threads here mostly wait on the network, and the spinning only burned instructions: about a
  // twentieth of a request's. Opened by the first connection; later calls change nothing.
  natsStatus status = nats_Open(0);
  if (kept) sched_setaffinity(0, sizeof allowed, &allowed);
  return status;
}

// The library's options for one connection; `reader`, when given, serves its socket.
natsStatus makeOptions(const ConnectOptions& options, const std::vector<std::string>& servers,
                       Signer& signer, SocketReader* reader, natsOptions** made) {
  natsOptions* opts = nullptr;
  natsStatus status = natsOptions_Create(&opts);
  if (status == NATS_OK) status = natsOptions_SetName(opts, options.name.c_str());
  if (status == NATS_OK) status = natsOptions_SetTimeout(opts, options.timeoutMs);
  // No flusher thread: each publish is written by the thread that makes it, or, with a socket
  // reader, by the waiting thread as soon as it serves the socket (the library only asks it to
  // watch for writing). Otherwise the library starts a flusher thread per connection, which,
  // once woken, waits a further millisecond for more messages to batch: a thread and a
  // millisecond for each reply the local platform sends, for nothing, as every connection here
  // sends one message at a time. The bytes on the wire are the same.
  if (status == NATS_OK) status = natsOptions_SetSendAsap(opts, true);
  if (status == NATS_OK) {
    status = natsOptions_SetUserCredentialsCallbacks(opts, userJwt, &signer, signNonce, &signer);
  }
  if (status == NATS_OK) {
    std::vector<const char*> pointers;
    for (const std::string& server : servers) pointers.push_back(server.c_str());
    status = natsOptions_SetServers(opts, pointers.data(), static_cast<int>(pointers.size()));
  }
  // Certificates are verified by default, against OpenSSL's default places (the system's
  // store, or SSL_CERT_FILE and SSL_CERT_DIR), and so is the server's name or address.
  if (status == NATS_OK && asksForTls(servers)) status = natsOptions_SetSecure(opts, true);
  if (status == NATS_OK && reader != nullptr) status = installSocketReader(opts, *reader);
  if (status != NATS_OK) {
    natsOptions_Destroy(opts);
    return status;
  }
  *made = opts;
  return NATS_OK;
}

// Connects with `opts`, again when the signature the server got began with a zero byte (the
// library drops such a signature, and a new connection brings a new nonce).
natsStatus connectSigning(natsOptions* opts, Signer& signer, natsConnection** connection) {
  constexpr int kMaxAttempts = 16;  // a leading zero byte comes once in 256 signatures
  natsStatus status = NATS_OK;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    signer.signatureHadLeadingZero = false;
    signer.failure.clear();
    status = natsConnection_Connect(connection, opts);
    if (status == NATS_OK || !signer.signatureHadLeadingZero) break;
  }
  return status;
}

}  // namespace

void ConnectionCloser::operator()(natsConnection* connection) const {
  natsConnection_Close(connection);
  natsConnection_Destroy(connection);
}

Result<Connection> connect(const ConnectOptions& options) {
  OwnedSigner signer = TRY_VALUE(makeSigner(options));

  useKernelRandomForOpenSsl();  // before the library's first use of OpenSSL
  natsStatus status = openLibrary(options.libraryThreadsBesideCaller);
  onNextOpenSslDraw(watchTlsSessions);  // TLS, if it comes, is watched from its first context
  std::vector<std::string> servers = splitServers(options.url);
  // A read thread costs more than the whole rest of a request's own work: started, handed the
  // reply through locks and joined at the close, with a malloc arena of its own. TLS keeps it,
  // since only its wait is bounded there (socket_reader.h).
  bool readHere = options.readOnCallingThread && !asksForTls(servers);
  natsConnection* connection = nullptr;
  OwnedSocketReader reader;
  // The library gives each server of the list the connect time in turn.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs) *
                                                        std::max<size_t>(1, servers.size());
  limitTlsHandshakes(options.timeoutMs);
  ConnectDeadline handshakes(deadline);
  for (int attempt = 0; status == NATS_OK; ++attempt) {
    reader = readHere ? makeSocketReader() : nullptr;
    if (readHere && !reader) {
      status = NATS_SYS_ERROR;
      break;
    }
    natsOptions* opts = nullptr;
    status = makeOptions(options, servers, *signer, reader.get(), &opts);
    if (status != NATS_OK) break;
    if (attempt > 0) {  // a second attempt has what the first left of the time
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      status = natsOptions_SetTimeout(opts, std::max<int64_t>(1, left));
    }
    if (status == NATS_OK) status = connectSigning(opts, *signer, &connection);
    natsOptions_Destroy(opts);
    if (status == NATS_OK || !refusedTls(reader.get())) break;
    // A server demanded TLS of a URL in clear: connected again, with the read thread.
    readHere = false;
    status = NATS_OK;
  }
  if (status != NATS_OK || connection == nullptr) {
    if (!signer->failure.empty()) return fail("nats: " + signer->failure);
    if (handshakes.timedOut()) return fail(natsErrorText(NATS_TIMEOUT, {}));
    return fail(connectErrorText(status == NATS_OK ? NATS_ERR : status));
  }
  return Connection(connection, ConnectionCloser{std::move(signer), std::move(reader)});
}

}  // namespace tavori::channel
