// The local platform's files: a workflow definition as `workflow validate` and `upload` send
// it, and the catalog data file it starts from and keeps its state in.

#include <string>

#include "catalog/catalog.h"
#include "catalog/workflow_format.h"
#include "fuzz_support.h"

using namespace tavori;
using namespace tavori::devplatform::catalog;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::text(data, size);

  Result<Workflow> workflow = parseWorkflowText(text);
  if (workflow) {
    (void)actionsOf(*workflow);
    // What the platform keeps of a workflow is itself a valid definition of the same workflow.
    nlohmann::ordered_json kept = toJson(*workflow);
    Result<Workflow> reread = parseWorkflowText(kept.dump());
    fuzz::check(reread.has_value(), "a kept workflow reads again");
    fuzz::check(toJson(*reread) == kept, "a kept workflow reads as the same workflow");
  }

  Result<Catalog> catalog = parseCatalog(text);
  if (catalog) {
    // The state file is read back after a restart: it must give the same catalog.
    std::string saved = serializeCatalog(*catalog);
    Result<Catalog> restored = parseCatalog(saved);
    fuzz::check(restored.has_value(), "a saved catalog reads again");
    fuzz::check(serializeCatalog(*restored) == saved, "a saved catalog reads as the same catalog");
  }
  return 0;
}
