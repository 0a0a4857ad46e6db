#pragma once

// What the end-to-end tests of the leaf commands share: a signed-in user of the organization
// "acme" against the shared nats-server, a scripted platform per run, and the exact request
// envelope a command should put on the wire.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base64.h"
#include "dev_platform.h"
#include "nats_server.h"
#include "run_cli.h"
#include "shared_server_test.h"
#include "tokens.h"

namespace tavori::rig {

inline const std::string kToken = tokenWithClaims(userClaims("acme"));
inline const std::string kSubject = "acme.temporal/starter";

// The exact envelope of a request from the signed-in user; `flags` is the flags' JSON text.
inline std::string requestPayload(const std::string& command, const std::string& subcommand,
                                  const std::string& flags) {
  return R"({"workflow_id":"cli_request","slack_user":"","input":{"command":")" + command +
         R"(","subcommand":")" + subcommand + R"(","flags":)" + flags +
         R"(,"version":"0.8.0","version_hash":"n/a","auth_token":")" + kToken + R"("}})";
}

// A successful reply carrying `cliResponse` (JSON text) as its "response".
inline std::string okReply(const std::string& cliResponse) {
  return R"({"success":true,"response":)" + cliResponse + "}";
}

inline std::string commandLine(const std::vector<std::string>& args) {
  std::string line = "tavori-cli";
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

class CommandsTest : public SharedServerTest {
 protected:
  void SetUp() override {
    SharedServerTest::SetUp();
    home_.installCreds();
    home_.writeAuthFile(kToken);
  }

  // A platform answering every request with `replyPayload`.
  DevPlatform startPlatform(const std::string& replyPayload) {
    return startScripted(script({reply(replyPayload)}));
  }

  CliEnv env() const { return CliEnv(home_, *server_); }

  TempHome home_;
};

}  // namespace tavori::rig
