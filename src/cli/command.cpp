/*
 * Turns declared command specs into a tree of commands and keeps the live state of their flags.
 * Each flag's declaration is copied into a FlagState in the command's map, where setDefault
 * derives its value from the default's text. The typed getters all go through lookup, which turns
 * an undeclared name or a mismatched type into an error. The free functions at the end find, reset
 * and label flags, and pick the commands to list.
 */
#include "cli/command.h"

#include <algorithm>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

std::string typeName(FlagType type) {
  switch (type) {
    case FlagType::Bool:
      return "bool";
    case FlagType::String:
      return "string";
    case FlagType::StringList:
      return "stringSlice";
  }
  return "";
}

// A list default is written as "[a,b]"; its items read as one comma-separated record.
std::vector<std::string> listDefault(const std::string& text) {
  std::string_view items = text;
  // "[a,b]" has five characters, so substr(1, 3) leaves "a,b". A single character cannot be both
  // brackets, so the size never drops below zero here.
  if (items.starts_with('[') && items.ends_with(']')) items = items.substr(1, items.size() - 2);
  return readCsvRecord(items).value_or(std::vector<std::string>{});
}

// Fills all three value slots whatever the type, so the two that do not apply hold false or empty
// and nothing of an earlier parse remains.
void setDefault(Command::FlagState& state) {
  const FlagSpec& declared = state.declared;
  state.changed = false;
  state.boolValue =
      declared.type == FlagType::Bool && parseBool(declared.defaultValue).value_or(false);
  state.stringValue = declared.type == FlagType::String ? declared.defaultValue : "";
  state.listValue = declared.type == FlagType::StringList ? listDefault(declared.defaultValue)
                                                          : std::vector<std::string>{};
}

// The state of `name` when it has type `type`, else the error a handler reports.
Result<const Command::FlagState*> lookup(const Command& command, const std::string& name,
                                         FlagType type) {
  auto found = command.flags().find(name);
  if (found == command.flags().end()) return fail("flag accessed but not defined: " + name);
  if (found->second.declared.type != type) {
    return fail("trying to get " + typeName(type) + " value of flag of type " +
                typeName(found->second.declared.type));
  }
  // Points into the command's map, so it stays good only while the command keeps that flag.
  return &found->second;
}

}  // namespace

Command::Command(CommandSpec declared) : CommandSpec(std::move(declared)) {
  // From here on flags_ is what counts: markRequired changes the copy there, and flagSpecs stays
  // as declared.
  for (const FlagSpec& flag : flagSpecs) addFlag(flag);
}

std::string Command::name() const { return use.substr(0, use.find(' ')); }

std::string Command::commandPath() const {
  return parent_ ? parent_->commandPath() + " " + name() : name();
}

Command& Command::addCommand(CommandSpec declared) {
  // Children are held by pointer, so the returned reference survives later additions to the
  // vector.
  Command& child = *children_.emplace_back(std::make_unique<Command>(std::move(declared)));
  child.parent_ = this;
  return child;
}

void Command::addFlag(FlagSpec declared) {
  FlagState state;
  state.declared = std::move(declared);
  setDefault(state);
  // A second flag of the same name replaces the first whole, its value and required mark included.
  flags_.insert_or_assign(state.declared.name, std::move(state));
}

void Command::markRequired(const std::string& flagName) {
  if (auto found = flags_.find(flagName); found != flags_.end())
    found->second.declared.required = true;
}

Result<bool> printedVersion(const Call& call, std::string_view version) {
  // A command without a bool flag "version" gives lookup's error here, not false.
  if (!TRY_VALUE(call.command.getBool("version"))) return false;
  call.print("Version: " + std::string(version) + "\n");
  return true;
}

Result<bool> Command::getBool(const std::string& flagName) const {
  return TRY_VALUE(lookup(*this, flagName, FlagType::Bool))->boolValue;
}

Result<std::string> Command::getString(const std::string& flagName) const {
  return TRY_VALUE(lookup(*this, flagName, FlagType::String))->stringValue;
}

Result<std::vector<std::string>> Command::getStringList(const std::string& flagName) const {
  return TRY_VALUE(lookup(*this, flagName, FlagType::StringList))->listValue;
}

bool Command::changed(const std::string& flagName) const {
  auto found = flags_.find(flagName);
  // An unknown name reads as not changed, where the getters report an error.
  return found != flags_.end() && found->second.changed;
}

void ensureHelpFlag(Command& command) {
  if (command.flags().contains("help")) return;
  // The help flag yields its letter to a command flag that already took it.
  char shorthand = findShorthand(command, 'h') ? 0 : 'h';
  command.addFlag({.name = "help",
                   .shorthand = shorthand,
                   .type = FlagType::Bool,
                   .defaultValue = "false",
                   .usage = "help for " + command.name()});
}

void resetFlags(Command& command) {
  for (auto& [name, state] : command.flags()) setDefault(state);
}

Command::FlagState* findFlag(Command& command, std::string_view name) {
  auto found = command.flags().find(std::string(name));
  return found == command.flags().end() ? nullptr : &found->second;
}

Command::FlagState* findShorthand(Command& command, char letter) {
  for (auto& [name, state] : command.flags()) {
    // Flags without a shorthand store 0, so the first test keeps a search for 0 from matching
    // them.
    if (state.declared.shorthand != 0 && state.declared.shorthand == letter) return &state;
  }
  return nullptr;
}

std::string flagLabel(const FlagSpec& declared) {
  std::string label = "--" + declared.name;
  return declared.shorthand ? std::string("-") + declared.shorthand + ", " + label : label;
}

// A group without a handler shows only if some child is visible; hiding a command hides its whole
// subtree from this test.
bool isVisible(const Command& command) {
  if (command.hidden) return false;
  return command.handler || std::ranges::any_of(command.children(), [](const auto& child) {
           return isVisible(*child);
         });
}

std::vector<Command*> visibleChildren(const Command& command) {
  std::vector<Command*> visible;
  for (const auto& child : command.children()) {
    if (isVisible(*child)) visible.push_back(child.get());
  }
  // Sorts by the result of name(); children with equal names keep the order they were added in.
  std::ranges::stable_sort(visible, {}, &Command::name);
  return visible;
}

}  // namespace tavori::cli
