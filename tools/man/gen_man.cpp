// tavori-man DIRECTORY: writes the man pages of tavori-cli, made from its command tree, into
// DIRECTORY as <page>.1, replacing the pages a previous run left there.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cli/help_parts.h"
#include "commands/commands.h"
#include "man_pages.h"
#include "version.h"

namespace {

namespace stdfs = std::filesystem;
using tavori::fail;
using tavori::Result;

Result<void> writePage(const stdfs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return fail("cannot write " + file.string());
  return {};
}

Result<void> writePages(const stdfs::path& directory) {
  std::error_code error;
  stdfs::create_directories(directory, error);
  if (error) return fail("cannot create " + directory.string() + ": " + error.message());
  // A command removed from the tree leaves no page behind.
  for (const auto& entry : stdfs::directory_iterator(directory, error)) {
    if (entry.path().extension() == ".1") stdfs::remove(entry.path(), error);
    if (error) return fail("cannot remove " + entry.path().string() + ": " + error.message());
  }
  if (error) return fail("cannot read " + directory.string() + ": " + error.message());

  // The help and completion commands are part of the program as --help shows it.
  std::unique_ptr<tavori::cli::Command> root = tavori::commands::buildTree();
  tavori::cli::addDefaultCommands(*root);
  tavori::man::ProgramInfo info{.version = tavori::kVersion,
                                .sections = tavori::man::programSections(TAVORI_DEFAULT_NATS_URL),
                                .commandSections = tavori::man::commandSections()};
  for (const tavori::man::Page& page : tavori::man::manPages(*root, info)) {
    TRY(writePage(directory / (page.name + ".1"), page.text));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  if (Result<void> written = writePages(argv[1]); !written) {
    std::fprintf(stderr, "tavori-man: %s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
