/*
 * Builds the expected envelope text and checks it against what the platform recorded. Command
 * lines run one after another, so each growth of the record is put down to the case just run.
 */
#include "expected_requests.h"

#include <gtest/gtest.h>

namespace tavori::rig {

// The arguments are inserted unescaped; flags alone goes in without quotes, being JSON already.
std::string requestEnvelope(const std::string& command, const std::string& subcommand,
                            const std::string& flags, const std::string& authToken) {
  return R"({"workflow_id":"cli_request","slack_user":"","input":{"command":")" + command +
         R"(","subcommand":")" + subcommand + R"(","flags":)" + flags +
         R"(,"version":"0.8.0","version_hash":"n/a","auth_token":")" + authToken + R"("}})";
}

void expectRequests(const DevPlatform& platform, const CliEnv& env,
                    const std::vector<RequestCase>& cases, std::optional<int> status) {
  size_t sent = platform.requests().size();
  for (const RequestCase& c : cases) {
    CliResult run = runCli(c.args, env);
    if (status) {
      EXPECT_EQ(run.status, *status) << commandLine(c.args) << "\n" << run.err;
    }
    std::vector<RecordedRequest> requests = platform.requests();
    // A run that sent none or several is reported, and the next case counts from there.
    if (requests.size() != sent + 1) {
      // With 2 requests counted before and 4 now, this reports 2, and the next case expects a
      // fifth.
      ADD_FAILURE() << commandLine(c.args) << ": " << requests.size() - sent << " requests";
      sent = requests.size();
      continue;
    }
    EXPECT_EQ(requests.back(), c.request) << commandLine(c.args);
    ++sent;
  }
}

}  // namespace tavori::rig
