// A key token read back as the text it stands for: the organizations of a bucket are found by
// their tokens when tavori-local writes the bucket's catalog to the state file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/bucket_catalog.h"
#include "store/bucket_store.h"

namespace tavori::devplatform::store {
namespace {

TEST(KeyTokenText, ReadsBackEveryTextThatKeyTokenWrites) {
  for (const std::string& text :
       std::vector<std::string>{"acme", "", "=", "a.b", "team one", "Ünïcode", "under_score-dash",
                                std::string("nul\0byte", 8), "*>", "=3D"}) {
    std::string token = keyToken(text);
    EXPECT_EQ(keyTokenText(token), text) << token;
  }
}

TEST(KeyTokenText, RefusesTokensThatKeyTokenNeverWrites) {
  for (const std::string token : {"=4", "=G0", "a=", "=zz", "=3d"}) {
    EXPECT_EQ(keyTokenText(token), std::nullopt) << token;
  }
}

}  // namespace
}  // namespace tavori::devplatform::store
