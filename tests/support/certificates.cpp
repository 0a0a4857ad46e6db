/*
 * Runs openssl as a child process, step by step, in a temporary directory: two self-signed
 * authorities, one server key with its signing request, two certificates made from that request by
 * the first authority, and a hashed directory for that authority. The first step that fails ends
 * the work with its error. On success the directory moves into the returned object, whose
 * accessors only build paths below it.
 */
#include "certificates.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace tavori::rig {

namespace {

// Every extension spelled out, so that nothing depends on the machine's openssl.cnf.
constexpr const char* kConfig = R"([req]
distinguished_name = name
[name]
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
[misnamed]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:elsewhere.test
)";

// A run that yields no result passes its error on; a non-zero exit becomes an error carrying
// openssl's own standard error. The x509 and rehash steps are given no -config, so OPENSSL_CONF is
// what points them at this configuration.
Result<void> runOpenssl(const std::string& program, std::vector<std::string> args,
                        const std::filesystem::path& config) {
  Result<ProcessResult> run = runProcess(
      {program, std::move(args), {{"OPENSSL_CONF", config.string()}}}, std::chrono::seconds(30));
  if (!run) return std::unexpected(run.error());
  if (run->status != 0) {
    return fail("openssl failed (status " + std::to_string(run->status) + "): " + run->err);
  }
  return {};
}

}  // namespace

Result<TestCertificates> TestCertificates::create() {
  std::optional<std::string> openssl = findExecutable("openssl");
  if (!openssl) return fail("the openssl command is not installed");
  TempDir dir;
  std::filesystem::path config = dir.write("openssl.cnf", kConfig);
  auto file = [&](const char* name) { return (dir.path() / name).string(); };
  auto newAuthority = [&](const char* key, const char* cert, const char* name) {
    return std::vector<std::string>{"req",      "-x509",         "-newkey",
                                    "ec",       "-pkeyopt",      "ec_paramgen_curve:P-256",
                                    "-nodes",   "-keyout",       file(key),
                                    "-out",     file(cert),      "-days",
                                    "30",       "-subj",         std::string("/CN=") + name,
                                    "-config",  config.string(), "-extensions",
                                    "authority"};
  };
  // Both server certificates come from the one server.csr and so share server.key, which is why
  // misnamed() pairs its certificate with that key. The serials differ because an issuer must not
  // use one twice.
  auto signServer = [&](const char* cert, const char* extensions, const char* serial) {
    return std::vector<std::string>{"x509",        "-req",
                                    "-in",         file("server.csr"),
                                    "-CA",         file("authority.pem"),
                                    "-CAkey",      file("authority.key"),
                                    "-set_serial", serial,
                                    "-days",       "30",
                                    "-out",        file(cert),
                                    "-extfile",    config.string(),
                                    "-extensions", extensions};
  };
  // The order matters: signServer reads authority.pem, authority.key and server.csr, so the steps
  // that write them come first.
  const std::vector<std::vector<std::string>> steps = {
      newAuthority("authority.key", "authority.pem", "tavori test authority"),
      newAuthority("other-authority.key", "other-authority.pem", "another test authority"),
      {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
       file("server.key"), "-out", file("server.csr"), "-subj", "/CN=localhost", "-config",
       config.string()},
      signServer("server.pem", "server", "2"),
      signServer("misnamed.pem", "misnamed", "3"),
  };
  for (const std::vector<std::string>& step : steps) {
    Result<void> done = runOpenssl(*openssl, step, config);
    if (!done) return std::unexpected(done.error());
  }
  // rehash makes a link named by subject hash for each certificate it finds in a directory. The
  // copy sits alone in its own directory, since hashing the parent would also make
  // other-authority.pem a trusted one.
  std::filesystem::create_directory(dir.path() / "authorities");
  std::filesystem::copy_file(dir.path() / "authority.pem",
                             dir.path() / "authorities" / "authority.pem");
  Result<void> hashed =
      runOpenssl(*openssl, {"rehash", (dir.path() / "authorities").string()}, config);
  if (!hashed) return std::unexpected(hashed.error());
  return TestCertificates(std::move(dir));
}

Result<const TestCertificates*> sharedCertificates() {
  // Initialised once, even if several threads arrive together; the pointer handed out stays good
  // until the program's statics are destroyed.
  static Result<TestCertificates> certificates = TestCertificates::create();
  if (!certificates) return std::unexpected(certificates.error());
  return &*certificates;
}

}  // namespace tavori::rig
