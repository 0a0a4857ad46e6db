#pragma once

// What tavori-cli lists from the catalog that tavori-devplatform --local ships, for the
// organization "tavori".

#include <string>

namespace tavori::rig {

inline const std::string kShippedWorkflows =
    "workflows\n---------\n1  deploy-service\n2  rotate-db-credentials\n3  open-incident\n";
inline const std::string kShippedSecrets =
    "secrets\n-------\n1  registry-token\n2  kubeconfig\n3  postgres-admin\n";

}  // namespace tavori::rig
