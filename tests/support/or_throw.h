#pragma once

// What a test cannot go on without: its value, or an exception, which the test framework
// reports as a failure of the test that asked, with the error's text.

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "error.h"

namespace tavori::rig {

template <typename T>
T orThrow(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().message);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace tavori::rig
