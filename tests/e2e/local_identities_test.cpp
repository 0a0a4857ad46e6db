// The local platform's own identities before a real nats-server that trusts them: the client's
// and the platform's users are accepted, a user of another run's identities is refused.

#include "local/local_identities.h"

#include <gtest/gtest.h>

#include <string>

#include "nats_server.h"
#include "or_throw.h"
#include "temp_files.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;

Result<Connection> connectWith(const NatsServer& server, const fs::path& creds) {
  return channel::connect({.url = server.url(),
                           .credsPath = creds.string(),
                           .name = "tavori-test",
                           .timeoutMs = 10000});
}

TEST(LocalIdentitiesTest, ServerTrustsTheUsersOfItsOwnIdentitiesOnly) {
  devplatform::local::LocalIdentities mine = orThrow(devplatform::local::makeLocalIdentities());
  devplatform::local::LocalIdentities another = orThrow(devplatform::local::makeLocalIdentities());
  NatsServer server = orThrow(NatsServer::start({.trust = devplatform::local::trustConfig(mine)}));

  TempDir dir;
  const fs::perms ownerOnly = fs::perms(0600);
  struct Case {
    std::string name;
    fs::path creds;
    bool accepted;
  };
  const Case cases[] = {
      {"the client", dir.write("client.creds", mine.clientCreds, ownerOnly), true},
      {"the platform", dir.write("devplatform.creds", mine.platformCreds, ownerOnly), true},
      {"another run's client", dir.write("other-client.creds", another.clientCreds, ownerOnly),
       false},
      {"another run's platform",
       dir.write("other-devplatform.creds", another.platformCreds, ownerOnly), false},
      {"the committed fixtures' client", fixturePath("client.creds"), false},
  };
  for (const Case& c : cases) {
    Result<Connection> connection = connectWith(server, c.creds);
    if (c.accepted) {
      EXPECT_TRUE(connection.has_value()) << c.name << ": " << connection.error().message;
    } else {
      ASSERT_FALSE(connection.has_value()) << c.name << " was accepted";
      EXPECT_EQ(connection.error().message, "nats: authorization violation") << c.name;
    }
  }
}

}  // namespace
}  // namespace tavori::rig
