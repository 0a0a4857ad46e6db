#pragma once

// What help is made of, for whatever else documents a tree as help shows it (the man pages):
// which commands show, how a flag is shown, and the commands the framework adds.

#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"

namespace tavori::cli {

std::vector<Command*> visibleChildren(const Command& command);  // sorted by name

// Gives `command` its help flag, as a command has once a command line reaches it.
void ensureHelpFlag(Command& command);

// How help shows a flag: the value placeholder after its name ("string", or a name written
// between back quotes in the usage, which then reads without them) and its usage; and the note
// of its default ("(default true)", "(default \"x\")", "(default [a,b])"), empty when none shows.
std::pair<std::string, std::string> placeholderAndUsage(const FlagSpec& declared);
std::string defaultNote(const FlagSpec& declared);

// Adds help, completion and the hidden completion-request command to `root` if missing.
void addDefaultCommands(Command& root);

}  // namespace tavori::cli
