// What a connection is made with, read before any server is reached: the server URL and the
// user credentials file.

#include <gtest/gtest.h>

#include <string>

#include "channel/channel.h"
#include "channel/creds.h"

using namespace tavori::channel;

namespace {

TEST(ChannelSettingsTest, NatsUrlFallsBackToDefaultWhenUnsetOrEmpty) {
  EXPECT_EQ(natsUrlFrom(nullptr), natsUrlFrom(""));
  EXPECT_NE(natsUrlFrom(nullptr).find(":4222"), std::string::npos);
  EXPECT_EQ(natsUrlFrom("nats://a:1,nats://b:2"), "nats://a:1,nats://b:2");
}

TEST(CredsTest, ParsesJwtAndSeedAndRejectsBadFiles) {
  // A user seed in its text form (throwaway, made for this test).
  const std::string seed = "SUAAAAICAMCAKBQHBAEQUCYMBUHA6EARCIJRIFIWC4MBSGQ3DQOR4H776Y";
  const std::string good =
      "-----BEGIN NATS USER JWT-----\nhead.body.sig\n------END NATS USER JWT------\n\n"
      "junk\n-----BEGIN USER NKEY SEED-----\n" +
      seed + "\n------END USER NKEY SEED------\n";
  UserCredentials creds;
  ASSERT_TRUE(parseCredentials(good, creds).has_value());
  EXPECT_EQ(creds.jwt, "head.body.sig");

  struct Case {
    std::string content;
    std::string error;
  } cases[] = {
      {"", "nats: creds file holds no user JWT"},
      {"garbage\x01\x02", "nats: creds file holds no user JWT"},
      {"-----BEGIN NATS USER JWT-----\nj\n------END NATS USER JWT------\n",
       "nats: creds file holds no NKey seed"},
      {"-----BEGIN A-----\nj\n------END A------\n-----BEGIN B-----\nSUAB\n------END B------\n",
       "nats: creds file holds an invalid NKey seed"},
  };
  for (const Case& c : cases) {
    UserCredentials bad;
    EXPECT_EQ(parseCredentials(c.content, bad).error().message, c.error) << c.content;
  }
  std::string corrupted = good;
  corrupted[corrupted.find(seed) + 10] ^= 1;  // checksum no longer matches
  UserCredentials bad;
  EXPECT_EQ(parseCredentials(corrupted, bad).error().message,
            "nats: creds file holds an invalid NKey seed");
}

}  // namespace
