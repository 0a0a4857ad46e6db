/*
 * Starts dbus-run-session with a shell that reports the bus address and its own process number,
 * then becomes the keyring daemon. The session therefore holds two handles: session_, the child it
 * can wait for, and daemon_, a process further down that it can only signal. Questions to the bus
 * go through dbus-send, one process for each call, and the answers are read from its printed text.
 * Stopping works from the inside out, the daemon before the bus.
 */
#include "secret_service_session.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace tavori::rig {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Applies twice in start: to the shell's first line and then to the wait for the service's name.
constexpr auto kStartLimit = 10s;
constexpr const char* kPassword = "keyring password of the tests";

// The session bus's configuration: its socket in `directory`, everybody allowed everything,
// and no service directory, so that no call starts a Secret Service that the test did not.
std::string busConfiguration(const fs::path& directory) {
  // With unix:dir the bus picks the socket's file name itself, so the address has to be learned
  // from the running session.
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir=" +
         directory.string() +
         "</listen>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

Environment baseEnvironment() {
  const char* path = std::getenv("PATH");
  return {{"PATH", path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"}};
}

Result<ProcessResult> dbusSend(const std::string& busAddress, std::vector<std::string> args) {
  // The option --session takes the bus from DBUS_SESSION_BUS_ADDRESS, set below, so the call
  // reaches this bus and not that of whoever runs the tests.
  args.insert(args.begin(), {"--session", "--print-reply"});
  Environment env = baseEnvironment();
  env["DBUS_SESSION_BUS_ADDRESS"] = busAddress;
  return runProcess({"dbus-send", std::move(args), env}, 10s);
}

// Waits until somebody owns the Secret Service's name on the bus.
Result<void> waitForSecretService(const std::string& busAddress) {
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    Result<ProcessResult> owned = dbusSend(
        busAddress, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    // A call that failed counts as "not yet" and is tried again until the deadline.
    if (owned && owned->out.find("boolean true") != std::string::npos) return {};
    std::this_thread::sleep_for(50ms);
  }
  return fail("gnome-keyring-daemon did not take the Secret Service's name within 10 s");
}

}  // namespace

Result<SecretServiceSession> SecretServiceSession::start(const fs::path& dataDirectory,
                                                         KeyringState state) {
  SecretServiceSession session;
  const fs::path& runtime = session.runtime_.path();
  fs::create_directories(dataDirectory / "home");
  fs::permissions(runtime, fs::perms::owner_all);
  fs::path config = session.runtime_.write("session.conf", busConfiguration(runtime));
  fs::path password = session.runtime_.write("password", kPassword, fs::perms(0600));

  // The shell inside the session says the bus's address and its own process number, which
  // becomes the daemon's: the daemon reads the password, if any, from the file named by $0.
  std::vector<std::string> daemon = {"sleep", "600"};
  // For Absent, sleep stands in for the daemon: dbus-run-session ends with its program, so
  // something has to keep the bus open, here for 600 s at most.
  if (state != KeyringState::Absent) {
    daemon = {"gnome-keyring-daemon", "--foreground", "--components=secrets"};
    if (state == KeyringState::Unlocked) daemon.push_back("--unlock");
  }
  // After its script, sh -c takes the next word as $0 and the rest as "$@", so the password's path
  // must come right after the script and the daemon's words last. The exec keeps the process
  // number, which makes the printed $$ the daemon's.
  std::vector<std::string> args = {"--config-file=" + config.string(),
                                   "--",
                                   "sh",
                                   "-c",
                                   "echo \"$DBUS_SESSION_BUS_ADDRESS $$\"; exec \"$@\" <\"$0\"",
                                   password.string()};
  args.insert(args.end(), daemon.begin(), daemon.end());
  Environment env = baseEnvironment();
  env["HOME"] = (dataDirectory / "home").string();
  // Keyrings go to the caller's directory and outlive the session; the socket and runtime files
  // lie in runtime_.
  env["XDG_DATA_HOME"] = dataDirectory.string();
  env["XDG_RUNTIME_DIR"] = runtime.string();
  env["XDG_CONFIG_HOME"] = (dataDirectory / "config").string();
  // Standard output stays a pipe for readLine below; standard error goes to a log file.
  session.session_ =
      TRY_VALUE(Process::start({"dbus-run-session", args, env}, {}, {runtime / "session.log"}));

  std::string line = TRY_VALUE(session.session_->readLine(kStartLimit));
  // The number follows the last space: "unix:path=/tmp/a,guid=b 4242" gives the address
  // "unix:path=/tmp/a,guid=b" and the daemon 4242.
  size_t space = line.rfind(' ');
  if (space == std::string::npos) return fail("dbus-run-session said: " + line);
  session.busAddress_ = line.substr(0, space);
  session.daemon_ = static_cast<pid_t>(std::stol(line.substr(space + 1)));
  // The line was printed before the exec, so the daemon may not be serving yet. With Absent nobody
  // would ever take the name.
  if (state != KeyringState::Absent) TRY(waitForSecretService(session.busAddress_));
  return session;
}

SecretServiceSession::SecretServiceSession(SecretServiceSession&& other) noexcept
    : runtime_(std::move(other.runtime_)),
      session_(std::move(other.session_)),
      daemon_(std::exchange(other.daemon_, -1)),
      busAddress_(std::move(other.busAddress_)) {
  // A moved-from optional still holds a value, so it is emptied here; with daemon_ at -1 as well,
  // the other's destructor stops nothing.
  other.session_.reset();
}

SecretServiceSession::~SecretServiceSession() { stopDaemon(); }

// The daemon ends first: dbus-run-session then stops the bus and ends too.
void SecretServiceSession::stopDaemon() {
  // The signals below go in pairs because a frozen daemon acts on SIGTERM only once SIGCONT
  // resumes it.
  if (daemon_ <= 0 || !session_) return;
  ::kill(daemon_, SIGTERM);
  ::kill(daemon_, SIGCONT);
  // Waits for dbus-run-session, as the daemon is not this process's own child. The test is whether
  // there is a status at all, so an exit code of 0 counts as ended.
  if (!session_->wait(5s)) {
    ::kill(daemon_, SIGKILL);
    session_->stop();
  }
  daemon_ = -1;
}

// Lasts until stopDaemon resumes the daemon.
void SecretServiceSession::freeze() const { ::kill(daemon_, SIGSTOP); }

// Searches by the application attribute, then asks for the properties of each path found. No items
// gives an empty string, not an error.
Result<std::string> SecretServiceSession::describeItems() const {
  ProcessResult found =
      TRY_VALUE(dbusSend(busAddress_, {"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                                       "org.freedesktop.Secret.Service.SearchItems",
                                       "dict:string:string:application,tavori-cli"}));
  if (found.status != 0) return fail("SearchItems: " + found.err);
  std::string described;
  const std::string prefix = "object path \"";
  // Scans the printed reply for each object path, whichever list of the reply it stands in: the
  // path starts 13 characters after the match and runs to the next quote.
  for (size_t at = found.out.find(prefix); at != std::string::npos;
       at = found.out.find(prefix, at + 1)) {
    size_t start = at + prefix.size();
    std::string item = found.out.substr(start, found.out.find('"', start) - start);
    ProcessResult properties =
        TRY_VALUE(dbusSend(busAddress_, {"--dest=org.freedesktop.secrets", item,
                                         "org.freedesktop.DBus.Properties.GetAll",
                                         "string:org.freedesktop.Secret.Item"}));
    if (properties.status != 0) return fail("GetAll " + item + ": " + properties.err);
    // The reply's header line names its time and serial numbers: left out.
    described += properties.out.substr(properties.out.find('\n') + 1);
  }
  return described;
}

}  // namespace tavori::rig
