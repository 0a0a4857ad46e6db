/*
 * Tests how a sign-in is stored under HOME and read back. PendingIdentity::begin() copies a
 * credentials file aside, commit() puts the copy and the token in place as token_file and
 * auth_file, and loadSession() gives what is stored, first finishing a replacement that was cut
 * short. One fixture supplies a fresh HOME, and a derived one adds a profile with a state
 * directory of its own. HOME, the umask and the profile setting belong to the whole process, so
 * tests put back what they change. Profile names, token claims and the keyring item's encoding are
 * tested without a fixture.
 */
#include "identity/identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fs/files.h"
#include "identity/pending_identity.h"
#include "identity/profile.h"
#include "tokens.h"

namespace stdfs = std::filesystem;
using namespace tavori;
using namespace tavori::identity;

namespace {

std::string token(const std::string& header, const std::string& payload) {
  return rig::unsignedToken(header, payload);
}

// A file that cannot be opened reads as "", the same as an empty one; where the difference
// matters, check that the file exists too.
std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const stdfs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The mask keeps the set-id and sticky bits along with the nine permission bits, so a comparison
// with 0700 fails on a stray one of those too. If stat fails, the zeroed struct gives 0.
unsigned mode(const stdfs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Points HOME at an empty temporary directory for the length of one test, so the user's own
// sign-in is neither read nor replaced.
class IdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp() fills in the X's in place.
    char pattern[] = "/tmp/tavori-home-XXXXXX";
    home_ = ::mkdtemp(pattern);
    const char* old = std::getenv("HOME");
    // Copied before setenv() runs, since that call may invalidate the pointer getenv() returned.
    oldHome_ = old ? old : "";
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("HOME", oldHome_.c_str(), 1);
    // remove_all() needs to list, enter and write the directory, so the owner's rights are given
    // back first in case a test took them away.
    stdfs::permissions(home_, stdfs::perms::owner_all);
    stdfs::remove_all(home_);
  }
  stdfs::path state() const { return home_ / ".tavori"; }

  // Stores `token` as `auth` does once the sign-in has succeeded, with new credentials beside it.
  void signIn(const std::string& token) {
    // The source lies in HOME, outside the state directory, so it does not show up when a test
    // lists the state's entries. The temporary PendingIdentity lives to the end of the full
    // expression, so commit() still finds its pending copy.
    stdfs::path source = home_ / "user.creds";
    writeFile(source, "new creds");
    PendingIdentity::begin(source.string()).value().commit(token).value();
  }

  stdfs::path home_;
  std::string oldHome_;
};

// Asking for a path has no side effect; it is loadSession() and begin() that make the directory.
TEST_F(IdentityTest, PathsCreateNothing) {
  EXPECT_EQ(getTokenFilename().value(), (state() / "token_file").string());
  EXPECT_EQ(getAuthFilename().value(), (state() / "auth_file").string());
  EXPECT_FALSE(stdfs::exists(state()));
}

TEST_F(IdentityTest, SessionAndStoresMakeAnOwnerOnlyStateDirectoryWhateverTheUmask) {
  // Under umask 0 a directory made with default rights would come out as 0777, so 0700 shows that
  // the mode is set explicitly.
  mode_t old = ::umask(0);
  identity::Session session = loadSession();
  ::umask(old);
  EXPECT_EQ(session.credsPath.value(), (state() / "token_file").string());
  EXPECT_EQ(mode(state()), 0700u);
}

// Plain joining would give "home//" + "/.tavori"; the expected path has single separators
// throughout.
TEST_F(IdentityTest, HomeWithTrailingSlashGivesCleanPath) {
  ::setenv("HOME", (home_.string() + "//").c_str(), 1);
  EXPECT_EQ(getAuthFilename().value(), (state() / "auth_file").string());
}

TEST_F(IdentityTest, MissingHomeIsAnError) {
  ::unsetenv("HOME");
  EXPECT_EQ(getTokenFilename().error().message, "$HOME is not defined");
}

// Comparing the whole set of names also catches leftovers, such as a pending ".auth-N" directory
// or ".signed-in".
std::set<std::string> entries(const stdfs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The stored pair, old: written as an earlier sign-in left it.
void writeOldIdentity(const stdfs::path& state) {
  stdfs::create_directory(state);
  // Longer than the "new creds" that replace it (37 bytes against 9), so writing over the old file
  // without truncating it would leave a visible tail.
  writeFile(state / "token_file", "a much longer old credentials content");
  writeFile(state / "auth_file", "old token");
}

TEST_F(IdentityTest, PendingIdentityReplacesBothFilesOnlyWhenCommitted) {
  writeOldIdentity(state());
  stdfs::path source = home_ / "user.creds";
  writeFile(source, "new creds");
  {
    // The inner scope ends this object's life without a commit. Until then the copy sits in a 0700
    // directory of its own and the stored pair is unchanged.
    PendingIdentity pending = PendingIdentity::begin(source).value();
    EXPECT_EQ(readFile(pending.credsPath()), "new creds");
    EXPECT_EQ(mode(pending.credsPath()), 0600u);
    EXPECT_EQ(mode(stdfs::path(pending.credsPath()).parent_path()), 0700u);
    EXPECT_EQ(readFile(state() / "token_file"), "a much longer old credentials content");
  }
  // Dropped without a commit: the old pair, nothing else.
  EXPECT_EQ(readFile(state() / "token_file"), "a much longer old credentials content");
  EXPECT_EQ(readFile(state() / "auth_file"), "old token");
  EXPECT_EQ(entries(state()), (std::set<std::string>{"auth_file", "token_file"}));

  PendingIdentity pending = PendingIdentity::begin(source).value();
  ASSERT_TRUE(pending.commit("new token").has_value());
  EXPECT_EQ(readFile(state() / "token_file"), "new creds");
  EXPECT_EQ(readFile(state() / "auth_file"), "new token");
  EXPECT_EQ(mode(state() / "token_file"), 0600u);
  EXPECT_EQ(mode(state() / "auth_file"), 0600u);
  // `pending` is still alive here, so it is commit() and not the destructor that has cleared the
  // pending directory away.
  EXPECT_EQ(entries(state()), (std::set<std::string>{"auth_file", "token_file"}));
}

TEST_F(IdentityTest, SigningInAgainFromTheStoredCredentialsKeepsThem) {
  writeOldIdentity(state());
  // The source is the very file that commit() replaces. This works because begin() has taken its
  // copy before anything is moved.
  PendingIdentity pending = PendingIdentity::begin((state() / "token_file").string()).value();
  ASSERT_TRUE(pending.commit("new token").has_value());
  EXPECT_EQ(readFile(state() / "token_file"), "a much longer old credentials content");
  EXPECT_EQ(readFile(state() / "auth_file"), "new token");
}

TEST_F(IdentityTest, BadSourcesFailAndLeaveTheStoredPairUntouched) {
  writeOldIdentity(state());
  stdfs::path unreadable = home_ / "unreadable";
  writeFile(unreadable, "x");
  ::chmod(unreadable.c_str(), 0);
  struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {(home_ / "missing").string(), "source file " + (home_ / "missing").string() + " not found"},
      {home_.string(), home_.string() + " is not a regular file"},
  };
  // Each of these is refused by begin() itself, so there is no pending object to commit or drop.
  for (const Case& c : cases) {
    EXPECT_EQ(PendingIdentity::begin(c.source).error().message, c.error);
  }
  if (::geteuid() != 0) {  // root reads anything
    EXPECT_EQ(PendingIdentity::begin(unreadable.string()).error().message,
              "error opening " + unreadable.string() + ": open " + unreadable.string() +
                  ": permission denied");
  }
  EXPECT_EQ(readFile(state() / "token_file"), "a much longer old credentials content");
  // A failed begin() leaves no pending directory behind either.
  EXPECT_EQ(entries(state()), (std::set<std::string>{"auth_file", "token_file"}));
}

// A directory where a file must go is found before anything is replaced, with the error that
// writing the file would give.
TEST_F(IdentityTest, ADirectoryInTheWayIsRefusedBeforeAnythingIsReplaced) {
  stdfs::path source = home_ / "user.creds";
  writeFile(source, "new creds");
  // Creates the state directory as well, with a directory in token_file's place. begin() already
  // checks that name.
  stdfs::create_directories(state() / "token_file");
  EXPECT_EQ(PendingIdentity::begin(source).error().message,
            "write " + (state() / "token_file").string() + ": is a directory");
  // Plain remove() is enough, as the directory is still empty; that also shows begin() put nothing
  // into it.
  stdfs::remove(state() / "token_file");

  writeFile(state() / "token_file", "old creds");
  stdfs::create_directory(state() / "auth_file");
  // A blocked auth_file is not reported by begin() but by commit(), which must look before it
  // moves token_file. Otherwise new credentials would stand beside a token that could not be
  // written.
  PendingIdentity pending = PendingIdentity::begin(source).value();
  EXPECT_EQ(pending.commit("new token").error().message,
            "write " + (state() / "auth_file").string() + ": is a directory");
  EXPECT_EQ(readFile(state() / "token_file"), "old creds");
}

// A sign-in killed after it committed leaves ".signed-in"; whoever reads the state next
// finishes the replacement. One without its token is discarded: the old pair stays.
TEST_F(IdentityTest, AKilledReplacementIsFinishedByTheNextReader) {
  // `token` and `auth` are the expected contents of token_file and auth_file, so Session::token is
  // compared with `auth`. In the second case token_file is expected to read "old creds" because
  // the test wrote that text there; after a real sign-in cut short at that point it would hold the
  // new credentials.
  struct Case {
    std::string what;
    std::map<std::string, std::string> committed;  // the files left in .signed-in
    std::string token;                             // then read from token_file
    std::string auth;
  } cases[] = {
      {"whole",
       {{"token_file", "new creds"}, {"auth_file", "new token"}},
       "new creds",
       "new token"},
      {"token file moved already", {{"auth_file", "new token"}}, "old creds", "new token"},
      {"no token", {{"token_file", "new creds"}}, "old creds", "old token"},
      {"empty", {}, "old creds", "old token"},
  };
  for (const Case& c : cases) {
    // Every case starts from a new state directory, as the one before has had its ".signed-in"
    // consumed.
    stdfs::remove_all(state());
    stdfs::create_directories(state() / ".signed-in");
    writeFile(state() / "token_file", "old creds");
    writeFile(state() / "auth_file", "old token");
    for (const auto& [name, content] : c.committed)
      writeFile(state() / ".signed-in" / name, content);

    // loadSession() has to finish or discard the replacement before it reads the token, so this
    // call comes first and the files are examined after it. For "no token" the credentials in
    // ".signed-in" are dropped as well: installing them would pair new credentials with the old
    // token.
    EXPECT_EQ(loadSession().token, c.auth) << c.what;
    EXPECT_EQ(readFile(state() / "token_file"), c.token) << c.what;
    EXPECT_EQ(entries(state()), (std::set<std::string>{"auth_file", "token_file"})) << c.what;
  }
}

// Pending directories of killed sign-ins are removed by the next one; a live one's stays.
TEST_F(IdentityTest, AbandonedPendingIdentitiesAreRemoved) {
  writeOldIdentity(state());
  pid_t child = ::fork();
  // _exit() skips the exit handlers and stream buffers the child inherited, which would otherwise
  // run and be flushed a second time.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // a process number that is free now
  // Pending directories carry their owner's process number in the name, and that is how a later
  // sign-in tells dead from live. The child has been waited for, so its number no longer names a
  // process.
  stdfs::path abandoned = state() / (".auth-" + std::to_string(child));
  // Process 1 runs as long as the system or container does, so this directory has a living owner.
  stdfs::path live = state() / ".auth-1";
  stdfs::create_directory(abandoned);
  writeFile(abandoned / "token_file", "x");
  stdfs::create_directory(live);
  stdfs::path source = home_ / "user.creds";
  writeFile(source, "new creds");

  // The sweep is part of begin(); no commit is needed for it.
  PendingIdentity pending = PendingIdentity::begin(source).value();
  EXPECT_FALSE(stdfs::exists(abandoned));
  EXPECT_TRUE(stdfs::exists(live));
}

TEST_F(IdentityTest, WritersTightenAnOpenStateDirectoryOfTheirOwn) {
  // create_directory() is subject to the umask, so the open mode is set by the chmod that follows.
  stdfs::create_directory(state());
  ::chmod(state().c_str(), 0755);
  loadSession();  // reading leaves it be
  EXPECT_EQ(mode(state()), 0755u);
  stdfs::path source = home_ / "user.creds";
  writeFile(source, "new creds");
  PendingIdentity pending = PendingIdentity::begin(source).value();
  EXPECT_EQ(mode(state()), 0700u);

  ::chmod(state().c_str(), 0750);
  // The directory is opened up again between begin() and commit(), so this shows that commit()
  // tightens it by itself and does not rely on what begin() did.
  ASSERT_TRUE(pending.commit("a.b.c").has_value());
  EXPECT_EQ(mode(state()), 0700u);
}

TEST_F(IdentityTest, AuthFileRoundTripAndMissingFile) {
  // With nothing stored, loadSession() still returns a session: the token is empty, the
  // organization falls back to the default, and only asking for the email gives an error.
  identity::Session before = loadSession();
  EXPECT_EQ(before.token, "");
  EXPECT_EQ(before.email().error().message, "auth file not found. please authenticate");
  EXPECT_EQ(before.organization(), "tavori");
  // The text is stored as given; commit() does not require it to decode as a token.
  signIn("a.b.c");
  EXPECT_EQ(loadSession().token, "a.b.c");
  EXPECT_EQ(mode(state() / "auth_file"), 0600u);
}

// The session says why, each time it is asked for what the state would have given.
TEST_F(IdentityTest, SessionInAHomeWhereTheStateDirectoryCannotBeMade) {
  // A path below a regular file fails with "not a directory" for every user, root included, which
  // taking permissions away would not do.
  writeFile(home_ / "plain", "x");
  ::setenv("HOME", (home_ / "plain" / "home").c_str(), 1);
  const std::string why =
      "mkdir " + (home_ / "plain" / "home" / ".tavori").string() + ": not a directory";
  identity::Session session = loadSession();
  // loadSession() itself does not fail. The reason is kept in the session and comes out of
  // credsPath and email(), while the token and organization take the values they have when not
  // signed in.
  EXPECT_EQ(session.credsPath.error().message, why);
  EXPECT_EQ(session.email().error().message, why);
  EXPECT_EQ(session.token, "");
  EXPECT_EQ(session.organization(), "tavori");
}

TEST_F(IdentityTest, StateDirectoryThatCannotBeMadeFailsToStore) {
  // Here the state directory's own name is taken by a file. The error names token_file below it,
  // the first path that cannot be opened.
  writeFile(state(), "a file where the directory should be");
  stdfs::path source = home_ / "user.creds";
  writeFile(source, "new creds");
  Result<PendingIdentity> stored = PendingIdentity::begin(source);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().message,
            "open " + (state() / "token_file").string() + ": not a directory");
  // The file in the way is neither removed nor overwritten.
  EXPECT_EQ(readFile(state()), "a file where the directory should be");
}

TEST_F(IdentityTest, StoredTokenClaims) {
  std::string header = R"({"alg":"HS256","typ":"JWT"})";
  // The claims are read from the payload's "object" member. An "exp" of 1 is one second into 1970,
  // so the token has long expired, and its claims are still given.
  signIn(token(header, R"({"exp":1,"object":{"organization_name":"acme","email":"a@b.c"}})"));
  EXPECT_EQ(loadSession().organization(), "acme");
  EXPECT_EQ(loadSession().email().value(), "a@b.c");

  // A token without an organization goes to the default one; the email is then required.
  signIn(token(header, R"({"object":{"organization_name":"","email":7}})"));
  // An empty organization name counts as none. The email of 7 is not a string, and is reported
  // just as a missing claim would be.
  EXPECT_EQ(loadSession().organization(), "tavori");
  EXPECT_EQ(loadSession().email().error().message, "the token has no \"email\" claim");

  // Without dots this is a single segment. organization() hides the failure behind the default,
  // while email() passes the parse error on.
  signIn("not a token");
  EXPECT_EQ(loadSession().organization(), "tavori");
  EXPECT_EQ(loadSession().email().error().message,
            "failed to parse token: token contains an invalid number of segments");
}

// Under a profile: the same state, in profiles/NAME of the state directory.
class ProfileIdentityTest : public IdentityTest {
 protected:
  void SetUp() override {
    // The base goes first, so that HOME is the temporary directory before a profile is chosen.
    IdentityTest::SetUp();
    ::setenv("TAVORI_PROFILE", "prod", 1);
    // Each change of TAVORI_PROFILE in these tests is followed by this call, which takes the new
    // value over.
    readProfileSetting();
  }
  void TearDown() override {
    ::unsetenv("TAVORI_PROFILE");
    // Without this the setting could stay "prod" for later tests in the same process, which expect
    // their state directly in .tavori.
    readProfileSetting();
    IdentityTest::TearDown();
  }
  stdfs::path profileState() const { return state() / "profiles" / "prod"; }
};

TEST_F(ProfileIdentityTest, ItsStateIsItsOwnAndItsDirectoriesOwnerOnly) {
  EXPECT_EQ(getStateDirectory().value(), profileState().string());
  EXPECT_EQ(getAuthFilename().value(), (profileState() / "auth_file").string());
  mode_t old = ::umask(0);
  identity::Session session = loadSession();
  ::umask(old);
  EXPECT_EQ(session.credsPath.value(), (profileState() / "token_file").string());
  // The outer value() shows that reading succeeded; the empty optional inside means that no server
  // is recorded.
  EXPECT_EQ(session.server.value(), std::nullopt);  // not signed in yet
  // Under umask 0, a parent created with default rights on the way down would be 0777, so each
  // level is checked, not just the last.
  for (const stdfs::path& made : {state(), state() / "profiles", profileState()}) {
    EXPECT_EQ(mode(made), 0700u) << made;
  }
  ::setenv("TAVORI_CONFIG_DIR", (home_ / "ci").c_str(), 1);
  // TAVORI_CONFIG_DIR takes the place of HOME/.tavori, and the profile's part is still added below
  // it. It takes effect without readProfileSetting() being called again.
  EXPECT_EQ(getStateDirectory().value(), (home_ / "ci" / "profiles" / "prod").string());
  ::unsetenv("TAVORI_CONFIG_DIR");
}

TEST_F(ProfileIdentityTest, ACommittedSignInRecordsItsServersWithThePair) {
  stdfs::path source = home_ / "user.creds";
  writeFile(source, "new creds");
  PendingIdentity pending = PendingIdentity::begin(source).value();
  // The second argument is the server list. It is written as one line with a newline at its end,
  // which loadSession() strips again.
  ASSERT_TRUE(pending.commit("new token", "nats://a:4222,nats://b:4222").has_value());
  EXPECT_EQ(readFile(profileState() / "server"), "nats://a:4222,nats://b:4222\n");
  EXPECT_EQ(mode(profileState() / "server"), 0600u);
  EXPECT_EQ(entries(profileState()), (std::set<std::string>{"auth_file", "server", "token_file"}));
  EXPECT_EQ(loadSession().server.value(), "nats://a:4222,nats://b:4222");

  // Killed after its commit: the next reader installs the server with the pair.
  stdfs::create_directory(profileState() / ".signed-in");
  writeFile(profileState() / ".signed-in" / "auth_file", "newer token");
  writeFile(profileState() / ".signed-in" / "server", " nats://c:4222 \n");
  identity::Session session = loadSession();
  EXPECT_EQ(session.token, "newer token");
  EXPECT_EQ(session.server.value(), "nats://c:4222");
  // Nothing of it reached the state directory itself.
  EXPECT_EQ(entries(state()), (std::set<std::string>{"profiles"}));
}

TEST(ProfileNameTest, LettersDigitsDashAndUnderscoreOneTo64) {
  // The name becomes a directory below "profiles", so a slash or a dot name would lead elsewhere.
  // The limit is tested on both sides, 64 and 65. The two bytes of "é" are not ASCII letters, and
  // the last name is built with its length so that the check must look past the NUL after "a".
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"prod", true},
      {"Az09-_", true},
      {std::string(64, 'x'), true},
      {"", false},
      {std::string(65, 'x'), false},
      {"a/b", false},
      {"..", false},
      {".", false},
      {"a b", false},
      {"prod\n", false},
      {"\xc3\xa9", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isProfileName(c.name), c.valid) << c.name;
}

TEST(ProfileNameTest, UnsetOrEmptyIsNoneAndABadNameIsRefused) {
  ::unsetenv("TAVORI_PROFILE");
  // An unset variable and an empty one both give a successful result without a profile, whereas a
  // bad name gives an error.
  readProfileSetting();
  EXPECT_EQ(profile().value(), std::nullopt);
  ::setenv("TAVORI_PROFILE", "", 1);
  readProfileSetting();
  EXPECT_EQ(profile().value(), std::nullopt);
  ::setenv("TAVORI_PROFILE", "../x", 1);
  readProfileSetting();
  EXPECT_EQ(profile().error().message,
            "TAVORI_PROFILE \"../x\" is not a profile name: use 1 to 64 letters, digits, - and _");
  // The error passes through to the state directory, so a mistyped name does not quietly fall back
  // to the state used without a profile.
  EXPECT_EQ(getStateDirectory().error().message, profile().error().message);
  // Bytes that are not printable text are shown escaped: the error is one line, with no escape
  // sequence for the terminal and nothing that is not UTF-8.
  ::setenv("TAVORI_PROFILE", "a\xff\x1b[2J\\b", 1);
  // Byte 0xff is shown as \xff and the escape character as \x1b, while "[2J" is printable and
  // stays. The backslash itself becomes \x5c, so a literal backslash in the name cannot be
  // mistaken for the start of an escape.
  readProfileSetting();
  EXPECT_EQ(profile().error().message,
            "TAVORI_PROFILE \"a\\xff\\x1b[2J\\x5cb\" is not a profile name: use 1 to 64 letters, "
            "digits, - and _");
  ::unsetenv("TAVORI_PROFILE");
  // Leaves the process without a profile for the tests that follow.
  readProfileSetting();
}

TEST(ParseAuthResponseTest, DecodesWithoutVerifying) {
  const std::string hs = R"({"alg":"HS256"})";
  // The result is the payload's "object" member alone, which has to be a JSON object. The "alg"
  // must be a known name, "none" included, though no signature is checked. In the NUL cases the
  // column is one past the valid JSON: the header {"alg":"HS256"} has 15 characters, so the NUL is
  // at column 16.
  struct Case {
    std::string token;
    std::string claimsOrError;  // claims as compact JSON, or the error text
  } cases[] = {
      {token(hs, R"({"object":{"name":"Ann","n":1.5}})"), R"({"n":1.5,"name":"Ann"})"},
      {token(R"({"alg":"none"})", R"({"exp":1,"object":{}})"), "{}"},
      {token(R"({"alg":"EdDSA"})", R"({"object":{"a":[1,null]}})"), R"({"a":[1,null]})"},
      {"a.b", "failed to parse token: token contains an invalid number of segments"},
      {"a.b.c.d", "failed to parse token: token contains an invalid number of segments"},
      {token(R"({"alg":"XX1"})", R"({"object":{}})"),
       "failed to parse token: signing method (alg) is unavailable."},
      {token(R"({"typ":"JWT"})", R"({"object":{}})"),
       "failed to parse token: signing method (alg) is unspecified."},
      {"e30*.e30.sig", "failed to parse token: illegal base64 data at input byte 3"},
      // A decoded segment ends at its last byte, not at a NUL.
      {token(hs + std::string("\0garbage", 8), R"({"object":{}})"),
       "failed to parse token: parse error at line 1, column 16: syntax error while parsing "
       "value - a NUL byte cannot appear in JSON text"},
      {token(hs, R"({"object":{"email":"a@b.c"}})" + std::string("\0{}", 3)),
       "failed to parse token: parse error at line 1, column 29: syntax error while parsing "
       "value - a NUL byte cannot appear in JSON text"},
      {token(hs, R"({"name":"x"})"), "claims are not assignable to map[string]any"},
      {token(hs, R"({"object":"text"})"), "claims are not assignable to map[string]any"},
      {token(hs, R"({"object":[1]})"), "claims are not assignable to map[string]any"},
      {token(hs, R"({"object":null})"), "claims are not assignable to map[string]any"},
  };
  for (const Case& c : cases) {
    Result<Claims> claims = ParseAuthResponse(c.token);
    // dump() writes the keys in sorted order, which is why "n" comes before "name" in the first
    // case although the token has them the other way round.
    std::string got = claims ? claims->dump() : claims.error().message;
    EXPECT_EQ(got, c.claimsOrError) << c.token;
  }
}

TEST(IsFileTest, TellsWhetherPathOpens) {
  EXPECT_FALSE(tavori::fs::isFile("/nonexistent/path"));
  // A directory counts too: the function tells whether the path can be opened, not what kind of
  // file it is.
  EXPECT_TRUE(tavori::fs::isFile("/tmp"));
  EXPECT_TRUE(tavori::fs::isFile("/etc/hostname"));
}

}  // namespace

TEST(KeyringSecretTest, ReadsBackWhatItWroteAndRefusesAnyOtherItemWithoutQuotingIt) {
  namespace keyring = tavori::identity::keyring;
  // The credentials span several lines, so their newlines have to survive the encoding.
  keyring::StoredIdentity identity{"-----BEGIN NATS USER JWT-----\neyJ\n------END\n", "a.b.c"};
  tavori::Result<keyring::StoredIdentity> read =
      keyring::decodeSecret(keyring::encodeSecret(identity));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->creds, identity.creds);
  EXPECT_EQ(read->token, identity.token);

  // In turn: text that is not JSON, an object without a token, a token that is not a string, and
  // an array. The message is compared whole, so it cannot contain any part of the item, which may
  // be somebody else's secret.
  for (const char* foreign : {"SUAKEYSEED", R"({"creds":"SUAKEYSEED"})",
                              R"({"creds":"SUAKEYSEED","token":7})", R"(["SUAKEYSEED"])"}) {
    tavori::Result<keyring::StoredIdentity> refused = keyring::decodeSecret(foreign);
    ASSERT_FALSE(refused.has_value()) << foreign;
    EXPECT_EQ(refused.error().message, "the keyring's sign-in item is not one this program wrote");
  }
}
