#pragma once

// TAVORI_PROFILE: a sign-in of its own, bound to the server it was made for. Profile NAME keeps
// everything the client keeps in <state directory>/profiles/NAME: the two files, a sign-in's
// pending copy, and the servers it signed in to ("server"), so that its token goes to no others.

#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tavori::identity {

// Reads TAVORI_PROFILE for this run, once at its start (commands::run). A run that never reads
// it, and one where it is unset or empty, has no profile.
void readProfileSetting();

// The run's profile: its name, none, or why the name given is refused. The one place that says
// which profile a run is under.
const Result<std::optional<std::string>>& profile();

// 1 to 64 letters, digits, '-' and '_'.
bool isProfileName(std::string_view name);

// The servers the run's profile signed in to, as recorded by its last sign-in; none without a
// profile or before its first sign-in.
Result<std::optional<std::string>> recordedServer();

// The server list as recorded and as compared: without surrounding white space.
std::string trimmedServerList(std::string_view servers);

}  // namespace tavori::identity
