#pragma once

// Small file utilities with the operating system's error texts, worded as users know them
// ("open /x: permission denied").

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "error.h"

namespace tavori::fs {

// The system's text for an error number, as strerror words it: "No such file or directory".
std::string systemMessage(int errnum);

// strerror's text with a lower-case first letter: "no such file or directory".
std::string systemErrorText(int errnum);

// Whether the path can be opened for reading.
bool isFile(const std::string& path);

// Everything up to the end of standard input.
Result<std::string> readStandardInput();

// A file operation that failed: the step that failed, the system's error number and the file.
// A caller words the error its own way, or passes it up in the words users know (`inWords`).
struct FileFault {
  enum Step { Open, Read, CreateTemporary, Write } step;
  int errnum;
  std::string path;

  bool missing() const;  // the file (or its directory) does not exist
  std::string message() const { return systemMessage(errnum); }
  // "open /x: permission denied" (opening the file, or making the new one beside it),
  // "read /x: is a directory", "write /x: no space left on device".
  std::string text() const;
};
template <typename T>
using FileResult = std::expected<T, FileFault>;

// The result, its fault as an error whose message is the fault's text.
template <typename T>
Result<T> inWords(FileResult<T> result) {
  if (!result) return fail(result.error().text());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// A file's content and mode (st_mode). A file that is not a regular one is not read: its text
// is empty, so that a named pipe cannot stall the reader.
struct FileContent {
  std::string text;
  unsigned mode = 0;

  bool regular() const;
  bool ownerOnly() const;  // neither its group nor others have any permission
};
FileResult<FileContent> readFileWithMode(const std::string& path);

// A file's whole content, whatever kind of file it is (a pipe's too). Fails at Open or Read.
FileResult<std::string> readFile(const std::string& path);

// How writeFileAtomically puts the new file in place.
enum class Placing {
  Replace,     // renamed over the path
  CreateOnly,  // linked to the path; a file that is already there stays, and that is no fault
};

// Writes `content` to a new owner-only (0600) file beside `path`, syncs it, puts it in place,
// and syncs the directory, so that `path` holds either its old content or all of the new one,
// and nothing is left beside it. Fails at CreateTemporary or Write.
FileResult<void> writeFileAtomically(const std::string& path, std::string_view content,
                                     Placing placing = Placing::Replace);

// Adds `content` at the end of the file, created owner-only when missing. Fails at Open or
// Write.
FileResult<void> appendToFile(const std::string& path, std::string_view content);

// Makes the renames done in a directory durable; failures are ignored (nothing can be undone).
void syncDirectory(const std::string& path);

}  // namespace tavori::fs
