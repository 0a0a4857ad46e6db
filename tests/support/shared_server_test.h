#pragma once

// The base of the end-to-end fixtures: every test of a program shares one nats-server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "dev_platform.h"
#include "nats_server.h"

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
    Result<DevPlatform> platform = DevPlatform::start(server_->url(), script);
    if (!platform) throw std::runtime_error(platform.error().message);
    return std::move(*platform);
  }

  NatsServer* server_ = nullptr;
};

}  // namespace tavori::rig
