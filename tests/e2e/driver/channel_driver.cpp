// Drives the request channel from the command line, so that the tests can exercise it as a
// separate process against a real server, before any command uses it:
//   channel_driver send <command> <subcommand> <flags JSON or "none"> [timeout ms]
//   channel_driver wait <subject> <timeout ms>
//   channel_driver connect <count>      connects <count> times, each connection closed after
//   channel_driver within <command> <subcommand> <bound ms>   connect and reply within the bound
// Failures end through exitOnError, as a command's would.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "channel/channel.h"
#include "exit_on_error.h"

using namespace tavori;

namespace {

void send(int argc, char** argv) {
  std::optional<wire::FlagsRepresentation> flags;
  if (std::string(argv[4]) != "none") flags = json::parse(argv[4]).value();
  int64_t timeout = argc > 5 ? std::atoll(argv[5]) : channel::kReplyTimeoutMs;
  Result<wire::CliResponse> response =
      channel::SendToNatsWithTimeout(identity::loadSession(), {stdout, readDebugSwitch().echoWire},
                                     argv[2], argv[3], std::move(flags), timeout);
  if (!response) cli::exitOnError(response.error());
  std::printf("type=%s\nresource_name=%s\nfields=%s\nresponse=%s\n", response->type.c_str(),
              response->resourceName.c_str(), response->fields.dump().c_str(),
              response->response.c_str());
}

void sendWithin(char** argv) {
  Result<wire::CliResponse> response =
      channel::SendToNatsWithin(identity::loadSession(), {stdout, false}, argv[2], argv[3],
                                std::nullopt, std::atoll(argv[4]));
  if (!response) cli::exitOnError(response.error());
  std::printf("type=%s\n", response->type.c_str());
}

void wait(char** argv) {
  Result<std::string> payload =
      channel::WaitForInboxMessage(identity::loadSession(), argv[2], std::atoll(argv[3]));
  if (!payload) cli::exitOnError(payload.error());
  std::fwrite(payload->data(), 1, payload->size(), stdout);
}

void connectMany(char** argv) {
  long count = std::atol(argv[2]);
  for (long i = 0; i < count; ++i) {
    Result<channel::Connection> connection = channel::GetNats(identity::loadSession());
    if (!connection) {
      std::printf("connect %ld of %ld failed\n", i + 1, count);
      cli::exitOnError(connection.error());
    }
  }
  std::printf("connected %ld times\n", count);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "send" && argc >= 5) {
    send(argc, argv);
  } else if (mode == "within" && argc == 5) {
    sendWithin(argv);
  } else if (mode == "wait" && argc == 4) {
    wait(argv);
  } else if (mode == "connect" && argc == 3) {
    connectMany(argv);
  } else {
    std::fputs("usage: channel_driver send|within|wait|connect ...\n", stderr);
    cli::exitProcess(2);
  }
  cli::exitProcess(0);
}
