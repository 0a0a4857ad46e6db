#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tavori {

// An error is a message written for the user; each layer may wrap it with its own context.
struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace tavori
