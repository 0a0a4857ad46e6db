#pragma once

// The one bridge from the platform's exceptions to a Result. Its readers of hand-written
// documents (catalog::fields::FieldError) and its request handlers (platform::Refusal) throw
// where they find something wrong, however deep in their helpers, so that no helper has to pass
// a Result up; at the boundary of each, what was thrown becomes the Error that the rest of the
// program handles.

#include <type_traits>

#include "error.h"

namespace tavori::devplatform::common {

// What `body` returns, or the text of the `Thrown` it threw as the error. Anything else that it
// throws passes through.
template <typename Thrown, typename Body>
Result<std::invoke_result_t<Body&>> thrownAsResult(Body&& body) {
  try {
    return body();
  } catch (const Thrown& thrown) {
    return fail(thrown.what());
  }
}

}  // namespace tavori::devplatform::common
