#pragma once

// The base of the end-to-end fixtures: every test of a program shares one nats-server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dev_platform.h"
#include "nats_server.h"
#include "or_throw.h"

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

}  // namespace tavori::rig
