#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tavori {

// How a failure reaches the user. Where standard output is kept for a JSON document, what
// would go to standard output goes to standard error (cli::showError).
enum class Shown {
  AsError,          // "Error: <message>" on standard error
  AsErrorOnOutput,  // "Error: <message>" on standard output, as a command's own report
  AsOutput,         // the message exactly as written, on standard output: a command's own report
};

// An error is a message written for the user; each layer may wrap it with its own context.
// It carries everything that is shown of it (cli::showError prints it), and the exit status it
// ends the process with.
struct Error {
  std::string message;
  Shown shown = Shown::AsError;
  int status = 1;
  // Shown with the "Error:" line when not empty: the usage of the command that a command line
  // got wrong, or the help of a group named without a command.
  std::string usage;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// A failure that the command reports in its own words on standard output, exit status 1.
inline std::unexpected<Error> failWithOutput(std::string text) {
  return std::unexpected(Error{std::move(text), Shown::AsOutput});
}

// A failure reported as "Error: <message>" on standard output, followed by `usage` on a line of
// its own when there is one; exit status 1.
inline std::unexpected<Error> failOnOutput(std::string message, std::string usage = {}) {
  return std::unexpected(Error{
      .message = std::move(message), .shown = Shown::AsErrorOnOutput, .usage = std::move(usage)});
}

}  // namespace tavori

// Passes an error up: returns it from the enclosing function, which returns a Result too.
// TRY(expression) for a Result whose value is not needed; TRY_VALUE(expression) yields the value.
#define TRY(expression)                                      \
  do {                                                       \
    if (auto tryResult_ = (expression); !tryResult_)         \
      return std::unexpected(std::move(tryResult_).error()); \
  } while (false)
#define TRY_VALUE(expression)                                               \
  __extension__({                                                           \
    auto tryResult_ = (expression);                                         \
    if (!tryResult_) return std::unexpected(std::move(tryResult_).error()); \
    std::move(*tryResult_);                                                 \
  })
