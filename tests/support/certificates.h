#pragma once

// Certificates for the TLS tests, made with the openssl command in a temporary directory: a
// certificate authority, server certificates that it signs, and another authority that signs
// none of them.

#include <filesystem>

#include "error.h"
#include "nats_server.h"
#include "temp_files.h"

namespace tavori::rig {

class TestCertificates {
 public:
  static Result<TestCertificates> create();

  // The authority's certificate (PEM), as SSL_CERT_FILE names it.
  std::filesystem::path authority() const { return dir_.path() / "authority.pem"; }
  // A directory holding only that certificate under its hash, as SSL_CERT_DIR wants it.
  std::filesystem::path authorityDir() const { return dir_.path() / "authorities"; }
  // Another authority, which signed none of the certificates here.
  std::filesystem::path otherAuthority() const { return dir_.path() / "other-authority.pem"; }

  // For the address 127.0.0.1 and the name localhost.
  TlsFiles server() const { return {dir_.path() / "server.pem", dir_.path() / "server.key"}; }
  // For the name elsewhere.test only.
  TlsFiles misnamed() const { return {dir_.path() / "misnamed.pem", dir_.path() / "server.key"}; }

 private:
  explicit TestCertificates(TempDir dir) : dir_(std::move(dir)) {}

  TempDir dir_;
};

// One set for the whole test program, made on first use. A failure is remembered and returned
// to every caller.
Result<const TestCertificates*> sharedCertificates();

}  // namespace tavori::rig
