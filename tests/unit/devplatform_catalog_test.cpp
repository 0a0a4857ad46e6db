/*
 * Checks how a catalog is read from JSON, held in memory and written back. A text goes through
 * parseCatalog or loadCatalog into a Catalog, and serializeCatalog turns it into text again, so
 * whole catalogs are compared by that text rather than member by member. The shipped data is
 * checked for references that lead nowhere, broken texts for the message that places the error,
 * and saves for what they leave on disk. The tests that write files each do so in a TempDir of
 * their own; the umask and the current directory belong to the whole process, so the test that
 * changes them puts them back before it asserts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "platform/requests.h"
#include "temp_files.h"

namespace fs = std::filesystem;
using namespace tavori;
using namespace tavori::devplatform::catalog;
using namespace tavori::devplatform::platform;
using tavori::rig::TempDir;

namespace {

// A catalog that uses each member of each list once, some left to their defaults.
constexpr const char* kFixture = R"({"organizations": {
  "acme": {
    "workflows": [{"name": "backup", "type": "event", "trigger": "nightly",
                   "steps": [{"name": "dump", "action": "postgres/backup"}],
                   "inputs": [{"name": "database", "required": false}],
                   "outputs": {"archive": "s3://b/{{database}}"}}],
    "action_stores": [{"name": "postgres", "image_url": "registry/pg:1", "path": "/actions",
                       "actions": ["backup", "alter-role"]}],
    "policies": [{"name": "ops", "workflow_ids": ["backup"], "action_ids": ["postgres/backup"],
                  "allowed_entities": ["group:ops"]}],
    "secrets": [{"name": "db-password", "value": "s3cr3t", "created_by": "ops@acme.example"}],
    "integrations": [{"type": "slack", "status": "enabled", "config": "{\"channel\":\"#ops\"}"},
                     {"type": "jira"}],
    "events": [{"name": "nightly", "webhook": "http://127.0.0.1:7380/hooks/nightly",
                "workflows": ["backup"]}]
  },
  "empty": {}
}})";

// The fixture as serializeCatalog writes it, on one line: every member, defaults filled in, and
// no secret value.
constexpr const char* kFixtureSerialized =
    R"({"organizations":{"acme":{"workflows":[{"name":"backup","author":"","description":"",)"
    R"("type":"event","trigger":"nightly","steps":[{"name":"dump","action":"postgres/backup"}],)"
    R"("inputs":[{"name":"database","required":false,"description":""}],"conditions":[],)"
    R"("tokens":[],"outputs":{"archive":"s3://b/{{database}}"}}],)"
    R"("action_stores":[{"name":"postgres","image_url":"registry/pg:1","path":"/actions",)"
    R"("actions":["backup","alter-role"]}],)"
    R"("policies":[{"name":"ops","workflow_ids":["backup"],"action_ids":["postgres/backup"],)"
    R"("allowed_entities":["group:ops"]}],)"
    R"("secrets":[{"name":"db-password","created_by":"ops@acme.example"}],)"
    R"("integrations":[{"type":"slack","status":"enabled","config":"{\"channel\":\"#ops\"}"},)"
    R"({"type":"jira","status":"disabled","config":""}],)"
    R"("events":[{"name":"nightly","webhook":"http://127.0.0.1:7380/hooks/nightly",)"
    R"("workflows":["backup"]}]},)"
    R"("empty":{"workflows":[],"action_stores":[],"policies":[],"secrets":[],)"
    R"("integrations":[],"events":[]}}})";

// serializeCatalog's text on one line, members in the order written.
std::string compact(const std::string& serialized) {
  // ordered_json keeps members as they stand in the text. Plain nlohmann::json sorts them by key,
  // which would put "action_stores" before "workflows" and hide a change in the written order.
  return nlohmann::ordered_json::parse(serialized).dump();
}

// Works for any list whose items have a `name`. The order of the list is kept, so the comparisons
// below check the order of the items too.
template <typename Item>
std::vector<std::string> namesOf(const std::vector<Item>& items) {
  std::vector<std::string> names;
  for (const Item& item : items) names.push_back(item.name);
  return names;
}

// The names directly inside a directory, without descending into subdirectories.
// directory_iterator promises no order, hence the sort before they are compared with a fixed list.
std::vector<std::string> entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Pins the contents of the shipped catalog by name, then follows every reference in it. Adding or
// renaming a workflow, store or secret of "tavori" there means changing the lists here as well.
TEST(DevplatformCatalogTest, ShippedCatalogLoadsAndHoldsTogether) {
  Result<Catalog> catalog = loadCatalog(TAVORI_DEVPLATFORM_DATA);
  // Dereferencing a Result that holds an error is not allowed, so the test has to stop here when
  // loading fails.
  ASSERT_TRUE(catalog) << catalog.error().message;
  // With the two lookups by name below, the count fixes the exact set of organizations: "tavori"
  // and "acme", nothing else.
  ASSERT_EQ(catalog->organizations.size(), 2u);
  const Organization& tavori = catalog->organizations.at("tavori");
  EXPECT_EQ(namesOf(tavori.workflows),
            (std::vector<std::string>{"deploy-service", "rotate-db-credentials", "open-incident"}));
  EXPECT_EQ(namesOf(tavori.actionStores),
            (std::vector<std::string>{"core", "kubernetes", "postgres", "pagerduty"}));
  EXPECT_EQ(namesOf(tavori.secrets),
            (std::vector<std::string>{"registry-token", "kubeconfig", "postgres-admin"}));
  EXPECT_EQ(tavori.integrations.size(), 4u);
  EXPECT_EQ(namesOf(catalog->organizations.at("acme").workflows),
            std::vector<std::string>{"nightly-backup"});

  // The demo runs these workflows: each must be one its organization accepts and can run.
  for (const auto& [name, organization] : catalog->organizations) {
    // The names are collected anew for each organization, so a reference to something that only
    // the other organization has counts as missing.
    std::vector<std::string> workflows = namesOf(organization.workflows);
    std::vector<std::string> events = namesOf(organization.events);
    std::vector<std::string> secrets = namesOf(organization.secrets);
    // The inner `name` is the one looked for and hides the organization's name of the enclosing
    // loop. The lambda captures nothing, so it cannot mix the two up.
    auto has = [](const std::vector<std::string>& names, const std::string& name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const Workflow& workflow : organization.workflows) {
      std::string where = name + "/" + workflow.name;
      // An action is written as store/action, such as "postgres/backup" in the fixture, so it is
      // checked through providesAction and not against a plain list of names.
      for (const std::string& action : actionsOf(workflow)) {
        EXPECT_TRUE(providesAction(organization, action)) << where << " uses " << action;
      }
      for (const std::string& token : workflow.tokens) {
        EXPECT_TRUE(has(secrets, token)) << where << " needs the secret " << token;
      }
      // Only a workflow of type "event" has its trigger looked up among the events; for another
      // type the trigger is not compared with them.
      if (workflow.type == "event") {
        EXPECT_TRUE(has(events, workflow.trigger)) << where << " waits for " << workflow.trigger;
      }
    }
    for (const Policy& policy : organization.policies) {
      // The ids in a policy are names: a workflow id is a workflow's name, an action id has the
      // same store/action form as in a step.
      for (const std::string& id : policy.workflowIds) EXPECT_TRUE(has(workflows, id)) << id;
      for (const std::string& id : policy.actionIds) {
        EXPECT_TRUE(providesAction(organization, id)) << id;
      }
    }
    // The opposite direction of the trigger check above: there a workflow names its event, here an
    // event names the workflows it concerns.
    for (const Event& event : organization.events) {
      for (const std::string& id : event.workflows) EXPECT_TRUE(has(workflows, id)) << id;
    }
  }
}

TEST(DevplatformCatalogTest, FixtureLoadsWithDefaultsFilledIn) {
  TempDir directory;
  Result<Catalog> catalog = loadCatalog(directory.write("catalog.json", kFixture).string());
  ASSERT_TRUE(catalog) << catalog.error().message;
  // One comparison covers every member of the fixture at once. The checks after it look at the
  // structures themselves, where a mistake that reading and writing share would not cancel out.
  EXPECT_EQ(compact(serializeCatalog(*catalog)), kFixtureSerialized);

  // A reference into the loaded catalog, not a copy: the address comparison below needs the very
  // elements that findNamed searches.
  Organization& acme = catalog->organizations.at("acme");
  EXPECT_EQ(acme.secrets.at(0).name, "db-password");
  EXPECT_EQ(acme.secrets.at(0).createdBy, "ops@acme.example");
  // Searches the raw text for the value given in the fixture, so it would be noticed under any
  // member name.
  EXPECT_EQ(serializeCatalog(*catalog).find("s3cr3t"), std::string::npos);
  // The "jira" entry gives only its type, so this status is the default.
  EXPECT_EQ(acme.integrations.at(1).status, "disabled");
  // The fixture gives "required" as false explicitly: a given false must survive and not be taken
  // for an absent member.
  EXPECT_FALSE(acme.workflows.at(0).inputs.at(0).required);
  // findNamed returns a pointer to the element in the list, or null when there is none. The match
  // is exact, so "Postgres" does not find "postgres".
  EXPECT_EQ(findNamed(acme.actionStores, "postgres"), &acme.actionStores.at(0));
  EXPECT_EQ(findNamed(acme.actionStores, "Postgres"), nullptr);
  EXPECT_TRUE(catalog->organizations.at("empty").workflows.empty());
}

// Each text has one mistake, and the message must lead to it: the organization, then the list,
// then the index counted from 0. A name given twice is reported for the list as a whole, without
// an index.
TEST(DevplatformCatalogTest, BadCatalogsSayWhereTheyAreWrong) {
  // One organization "a" with the given members.
  auto with = [](const std::string& members) {
    // The three braces close the organization, "organizations" and the document. For example,
    // members of "workflows": {} give {"organizations": {"a": {"workflows": {}}}}.
    return R"({"organizations": {"a": {)" + members + "}}}";
  };
  // A workflow with just a name and one step. Placed first it is accepted, so the error of its
  // neighbour is reported at workflows[1]; given twice it makes the duplicate name "w".
  const std::string flow = R"({"name": "w", "steps": [{"name": "s", "action": "x/y"}]})";
  // The text is a std::string because one case holds a NUL byte. There the length 8 counts the NUL
  // and the seven letters of "garbage"; built without a length, the string would end at the NUL
  // and the case would lose the part it is about.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "not a JSON document"},
      {"{\"organizations\": {}", "not a JSON document"},
      {"{\"organizations\": {}}" + std::string("\0garbage", 8), "not a JSON document"},
      {"[]", "the data: must be an object"},
      {"{}", "the data: \"organizations\" must be an object"},
      {R"({"organizations": []})", "the data: \"organizations\" must be an object"},
      {R"({"organizations": null})", "the data: \"organizations\" must be an object"},
      {R"({"organizations": {"": {}}})", "organizations: an organization name is empty"},
      {R"({"organizations": {"a": []}})", "organizations.a: must be an object"},
      {with(R"("workflows": {})"), "organizations.a: \"workflows\" must be an array"},
      {with(R"("workflows": [{"steps": [{"name": "s", "action": "x/y"}]}])"),
       "organizations.a.workflows[0]: \"name\" is missing"},
      {with(R"("workflows": [{"name": "", "steps": [{"name": "s", "action": "x/y"}]}])"),
       "organizations.a.workflows[0]: \"name\" must not be empty"},
      {with(R"("workflows": [)" + flow + R"(, {"name": "v"}])"),
       "organizations.a.workflows[1]: \"steps\" must list at least one step"},
      {with(R"("workflows": [)" + flow + "," + flow + "]"),
       "organizations.a.workflows: \"w\" is given twice"},
      {with(R"("action_stores": [{"image_url": "i"}])"),
       "organizations.a.action_stores[0]: \"name\" is missing"},
      {with(R"("action_stores": [{"name": "s", "actions": "build"}])"),
       "organizations.a.action_stores[0]: \"actions\" must be an array of strings"},
      {with(R"("action_stores": [{"name": "s"}, {"name": "s"}])"),
       "organizations.a.action_stores: \"s\" is given twice"},
      {with(R"("policies": ["p"])"), "organizations.a.policies[0]: must be an object"},
      {with(R"("policies": [{"name": "p", "allowed_entities": [1]}])"),
       "organizations.a.policies[0]: \"allowed_entities\" must be an array of strings"},
      {with(R"("policies": [{"name": "p"}, {"name": "q"}, {"name": "p"}])"),
       "organizations.a.policies: \"p\" is given twice"},
      {with(R"("secrets": [{"name": "s", "value": 42}])"),
       "organizations.a.secrets[0]: \"value\" must be a string"},
      {with(R"("secrets": [{"name": "s"}, {"name": "s", "value": "v"}])"),
       "organizations.a.secrets: \"s\" is given twice"},
      {with(R"("integrations": [{"status": "enabled"}])"),
       "organizations.a.integrations[0]: \"type\" is missing"},
      {with(R"("integrations": [{"type": "slack", "status": "on"}])"),
       "organizations.a.integrations[0]: \"status\" must be \"enabled\" or \"disabled\""},
      {with(R"("integrations": [{"type": "slack", "config": {"channel": "#ops"}}])"),
       "organizations.a.integrations[0]: \"config\" must be a string"},
      {with(R"("integrations": [{"type": "slack"}, {"type": "slack", "status": "enabled"}])"),
       "organizations.a.integrations: \"slack\" is given twice"},
      {with(R"("events": [{"name": "e", "workflows": "w"}])"),
       "organizations.a.events[0]: \"workflows\" must be an array of strings"},
      {with(R"("events": [{"name": "e"}, {"name": "e"}])"),
       "organizations.a.events: \"e\" is given twice"},
  };
  for (const Case& c : cases) {
    Result<Catalog> catalog = parseCatalog(c.text);
    // If a text is accepted after all, its serialized catalog takes the place of the message, so
    // the test fails and shows what was read.
    EXPECT_EQ(catalog ? serializeCatalog(*catalog) : catalog.error().message, c.error) << c.text;
  }
}

// A file that cannot be read gives "cannot read", the path and the system's reason. One that is
// read but does not hold a catalog gives the path followed by the message parseCatalog would give.
TEST(DevplatformCatalogTest, LoadErrorsNameTheFile) {
  TempDir directory;
  // This path is only composed, nothing is written there. The other two files exist and fail
  // later: one as JSON, one as a catalog.
  std::string missing = (directory.path() / "missing.json").string();
  std::string broken = directory.write("broken.json", "{\"organizations\": [").string();
  std::string wrong = directory.write("wrong.json", R"({"organizations": {"a": 1}})").string();
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {missing, "cannot read " + missing + ": No such file or directory"},
      {broken, broken + ": not a JSON document"},
      {wrong, wrong + ": organizations.a: must be an object"},
      {directory.path().string(), "cannot read " + directory.path().string() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    Result<Catalog> catalog = loadCatalog(c.path);
    EXPECT_EQ(catalog ? "loaded" : catalog.error().message, c.error) << c.path;
  }
}

TEST(DevplatformCatalogTest, SaveThenLoadGivesTheSameCatalog) {
  TempDir directory;
  std::string fixture = directory.write("fixture.json", kFixture).string();
  // Both rounds save to the same path, so the second replaces the state file left by the first.
  std::string state = (directory.path() / "state.json").string();
  for (const std::string& source : {std::string(TAVORI_DEVPLATFORM_DATA), fixture}) {
    Result<Catalog> original = loadCatalog(source);
    ASSERT_TRUE(original) << original.error().message;
    ASSERT_TRUE(saveCatalog(*original, state)) << source;
    Result<Catalog> reloaded = loadCatalog(state);
    ASSERT_TRUE(reloaded) << reloaded.error().message;
    // The texts are compared because secret values are not written: a reloaded catalog has the
    // secrets' names but not their values, and a comparison of the structures would have to allow
    // for that.
    EXPECT_EQ(serializeCatalog(*reloaded), serializeCatalog(*original)) << source;
    // The file holds exactly what serializeCatalog returns, with nothing added before or after it.
    EXPECT_EQ(rig::readFile(state), serializeCatalog(*original)) << source;
  }
}

// The state file is owner-only whatever the umask, and replaced by a rename, so that a reader
// (or a crash) sees either the old catalog or the whole new one.
TEST(DevplatformCatalogTest, SaveReplacesTheStateFileAtomicallyOwnerOnly) {
  TempDir directory;
  Catalog catalog = parseCatalog(kFixture).value();
  // The old file starts as 0644, so the 0600 found later cannot be left over from it, nor can the
  // save have copied its permissions.
  fs::path state =
      directory.write("state.json", "old catalog, longer than nothing", fs::perms(0644));
  // A second name for the same file. Writing in place would change what both names show; a rename
  // only gives "state.json" to another file, and the old content stays under "old-link".
  fs::create_hard_link(state, directory.path() / "old-link");

  // With a umask of 0 nothing is taken away from the mode a file is created with, so 0600 must
  // come from the save itself. The old mask returns before the first ASSERT, which would leave the
  // function and skip the reset.
  mode_t oldMask = ::umask(0);
  Result<void> saved = saveCatalog(catalog, state.string());
  ::umask(oldMask);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(rig::readFile(state), serializeCatalog(catalog));
  EXPECT_EQ(rig::permissionsOf(state), fs::perms(0600));
  // A new file took the name: the old one, still reachable by its other link, is untouched.
  EXPECT_EQ(rig::readFile(directory.path() / "old-link"), "old catalog, longer than nothing");
  EXPECT_EQ(rig::permissionsOf(directory.path() / "old-link"), fs::perms(0644));
  // No temporary file is left beside it.
  EXPECT_EQ(entries(directory.path()), (std::vector<std::string>{"old-link", "state.json"}));

  // Saved again over itself (a relative path works as well).
  catalog.organizations.at("acme").secrets.clear();
  // A bare "state.json" has no directory part, so its temporary file must go to the current
  // directory. The secrets were cleared just before, which makes the new text differ from the
  // saved one: a save that did nothing would fail the comparison. The directory is changed back
  // before the ASSERT for the same reason as the umask.
  fs::path cwd = fs::current_path();
  fs::current_path(directory.path());
  saved = saveCatalog(catalog, "state.json");
  fs::current_path(cwd);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(rig::readFile(state), serializeCatalog(catalog));
  EXPECT_EQ(rig::permissionsOf(state), fs::perms(0600));
  EXPECT_EQ(entries(directory.path()), (std::vector<std::string>{"old-link", "state.json"}));
}

// Covers both ends of a save: failing before a temporary file exists, and failing once it is
// written and only the rename remains.
TEST(DevplatformCatalogTest, FailedSaveLeavesNothingBehind) {
  TempDir directory;
  Catalog catalog = parseCatalog(kFixture).value();
  // No directory to write in.
  std::string nowhere = (directory.path() / "missing" / "state.json").string();
  // Here the error is taken directly, without asking first whether the save failed, since no save
  // can succeed in a directory that does not exist.
  EXPECT_EQ(saveCatalog(catalog, nowhere).error().message,
            "cannot create a temporary file beside " + nowhere + ": No such file or directory");
  // The rename fails: the target is a directory.
  fs::create_directory(directory.path() / "state.json");
  // A file inside the directory shows that the failed save did not empty or replace it.
  directory.write("state.json/keep", "x");
  std::string target = (directory.path() / "state.json").string();
  EXPECT_EQ(saveCatalog(catalog, target).error().message,
            "cannot write " + target + ": Is a directory");
  // The temporary file would stand beside the target, so the directory's single entry proves it
  // was removed. "keep" lies one level deeper and is not listed.
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"state.json"});
  EXPECT_EQ(rig::readFile(directory.path() / "state.json" / "keep"), "x");
}

}  // namespace
