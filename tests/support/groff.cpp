#include "groff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "process.h"

namespace tavori::rig {

Formatted formatManPage(const std::filesystem::path& page) {
  const char* path = std::getenv("PATH");
  Environment env{{"PATH", path != nullptr ? path : "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}};
  // -P-cbou: no overstriking and no SGR escapes, so that the text is the text.
  Result<ProcessResult> run =
      runProcess({"groff", {"-ww", "-man", "-Tutf8", "-P-cbou", "-rLL=80n", page.string()}, env},
                 std::chrono::seconds(30));
  if (!run) {
    ADD_FAILURE() << "groff: " << run.error().message;
    return {};
  }
  if (run->timedOut) ADD_FAILURE() << "groff did not finish with " << page;
  return {std::move(run->out), std::move(run->err), run->status};
}

}  // namespace tavori::rig
