#pragma once

// The command objects, one per command, attached to each other by registerCommands.

#include "cli/command.h"

namespace tavori::commands {

extern cli::Command rootCmd;
extern cli::Command actionCmd;
extern cli::Command actionStoreCmd;
extern cli::Command EventCmd;
extern cli::Command integrationCmd;
extern cli::Command policyCmd;
extern cli::Command repoCmd;
extern cli::Command secretCmd;
extern cli::Command workflowCmd;

// action, action-store, event, integration, policy, repo and secret leaves
extern cli::Command actionExecuteCmd;
extern cli::Command actionStoreAddCmd;
extern cli::Command actionStoreDeleteCmd;
extern cli::Command actionStoreDescribeCmd;
extern cli::Command actionStoreListCmd;
extern cli::Command eventGetCmd;
extern cli::Command eventListCmd;
extern cli::Command integrationDisable;
extern cli::Command integrationEnable;
extern cli::Command integrationList;
extern cli::Command policyCreate;
extern cli::Command policyDeleteCmd;
extern cli::Command policyDescribeCmd;
extern cli::Command policyListCmd;
extern cli::Command repoSyncCmd;
extern cli::Command secretCreate;
extern cli::Command secretDelete;
extern cli::Command secretDescribeCmd;
extern cli::Command secretListCmd;

// auth and the workflow leaves
extern cli::Command authCmd;
extern cli::Command deleteCmd;
extern cli::Command describeCmd;
extern cli::Command executeCmd;
extern cli::Command launchCmd;
extern cli::Command listCmd;
extern cli::Command uploadCmd;
extern cli::Command validateCmd;

// Attaches every group to the root and every leaf to its group, with their flags.
void registerCommands();

}  // namespace tavori::commands
