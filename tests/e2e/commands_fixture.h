#pragma once

// What the end-to-end tests of the leaf commands share: a signed-in user of the organization
// "acme" against the shared nats-server, a scripted platform per run, the exact request a
// command should put on the wire, and cases of what a command prints for a reply.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dev_platform.h"
#include "expected_requests.h"
#include "nats_server.h"
#include "run_cli.h"
#include "shared_server_test.h"
#include "tokens.h"

namespace tavori::rig {

inline const std::string kToken = tokenWithClaims(userClaims("acme"));
inline const std::string kSubject = "acme.temporal/starter";

// The exact request of the signed-in user's command; `flags` is the flags' JSON text.
inline RecordedRequest userRequest(const std::string& command, const std::string& subcommand,
                                   const std::string& flags) {
  return {kSubject, requestEnvelope(command, subcommand, flags, kToken)};
}

// A command line, the platform's whole reply payload, and what the command must print.
struct OutputCase {
  std::vector<std::string> args;
  std::string reply;
  std::string out;
  std::string err;
  int status;
  std::map<std::string, std::string> vars = {};  // extra environment
};

class CommandsTest : public UserHomeTest {
 protected:
  void SetUp() override {
    UserHomeTest::SetUp();
    home_.writeAuthFile(kToken);
  }

  // A platform answering every request with `replyPayload`.
  DevPlatform startPlatform(const std::string& replyPayload) {
    return startScripted(script({reply(replyPayload)}));
  }

  // Each case against a platform of its own that answers with the case's reply: the exact
  // output and status, after one request.
  void expectOutputs(const std::vector<OutputCase>& cases) {
    for (const OutputCase& c : cases) {
      DevPlatform platform = startPlatform(c.reply);
      CliEnv caseEnv = env();
      for (const auto& [name, value] : c.vars) caseEnv.set(name, value);
      CliResult run = runCli(c.args, caseEnv);
      std::string what = commandLine(c.args) + " <- " + c.reply.substr(0, 200);
      EXPECT_EQ(run.out, c.out) << what;
      EXPECT_EQ(run.err, c.err) << what;
      EXPECT_EQ(run.status, c.status) << what;
      EXPECT_EQ(platform.requests().size(), 1u) << what;
    }
  }
};

}  // namespace tavori::rig
