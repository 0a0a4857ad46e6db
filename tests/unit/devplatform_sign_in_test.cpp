#include <gtest/gtest.h>

#include <string>

#include "platform/sign_in.h"

using namespace tavori::devplatform::platform;
using namespace std::string_literals;

namespace {

// The sign-in page shows names that the requesting client chose: none may become markup.
TEST(DevplatformSignInTest, HtmlEscapeLeavesNoMarkup) {
  struct Case {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {"ann@acme.example", "ann@acme.example"},
      {"&", "&amp;"},
      {"<>", "&lt;&gt;"},
      {R"("quoted" 'single')", "&quot;quoted&quot; &#39;single&#39;"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {R"(" onmouseover="x)", "&quot; onmouseover=&quot;x"},
      // Already escaped text is escaped again: it is shown as typed.
      {"&amp; &lt;", "&amp;amp; &amp;lt;"},
      // Everything else passes unchanged, bytes beyond ASCII and control bytes too.
      {"Zoë 名前\t\n/=;", "Zoë 名前\t\n/=;"},
      {"a\0<b"s, "a\0&lt;b"s},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlEscape(c.text), c.escaped) << c.text;
}

// Sign-ins nobody approves do not pile up: the oldest go first. One approved automatically is
// shown, never taken for approval.
TEST(DevplatformSignInTest, PendingSignInsKeepTheNewestAndApproveEachOnce) {
  PendingSignIns pending;
  for (int i = 0; i < 1001; ++i) pending.add("id" + std::to_string(i), {});
  EXPECT_FALSE(pending.find("id0").has_value());
  EXPECT_TRUE(pending.find("id1").has_value());
  EXPECT_TRUE(pending.take("id1000").has_value());
  EXPECT_FALSE(pending.take("id1000").has_value());

  pending.add("auto", {.identity = {.organization = "tavori"}, .approvedAutomatically = true});
  EXPECT_FALSE(pending.take("auto").has_value());
  ASSERT_TRUE(pending.find("auto").has_value());
  EXPECT_EQ(pending.find("auto")->identity.organization, "tavori");
}

}  // namespace
