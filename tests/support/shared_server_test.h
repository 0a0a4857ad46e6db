#pragma once

// The bases of the end-to-end fixtures: every test of a program shares one nats-server, and
// most run as a user whose HOME holds the client's creds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dev_platform.h"
#include "nats_server.h"
#include "or_throw.h"
#include "run_cli.h"
#include "temp_home.h"

namespace tavori::rig {

class SharedServerTest : public ::testing::Test {
 protected:
  // A server that cannot start fails the test here, before its body runs.
  void SetUp() override {
    Result<NatsServer*> server = sharedNatsServer();
    ASSERT_TRUE(server.has_value()) << server.error().message;
    server_ = *server;
  }

  // A scripted devplatform on that server; a failed start fails the test.
  DevPlatform startScripted(const nlohmann::json& script) const {
    return orThrow(DevPlatform::start(server_->url(), script));
  }

  NatsServer* server_ = nullptr;
};

// A user of that server: a fresh HOME whose ~/.tavori holds the client's creds (no token).
class UserHomeTest : public SharedServerTest {
 protected:
  void SetUp() override {
    SharedServerTest::SetUp();
    home_.installCreds();
  }

  // That user's run against the shared server.
  CliEnv env() const { return CliEnv(home_, *server_); }

  TempHome home_;
};

}  // namespace tavori::rig
