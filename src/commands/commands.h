#pragma once

// The declaration of every command, each named after its command; buildTree attaches them.

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace tavori::commands {

cli::CommandSpec rootCmd();
cli::CommandSpec actionCmd();
cli::CommandSpec actionStoreCmd();
cli::CommandSpec EventCmd();
cli::CommandSpec integrationCmd();
cli::CommandSpec policyCmd();
cli::CommandSpec repoCmd();
cli::CommandSpec secretCmd();
cli::CommandSpec workflowCmd();

// action, action-store, event, integration, policy, repo and secret leaves
cli::CommandSpec actionExecuteCmd();
cli::CommandSpec actionStoreAddCmd();
cli::CommandSpec actionStoreDeleteCmd();
cli::CommandSpec actionStoreDescribeCmd();
cli::CommandSpec actionStoreListCmd();
cli::CommandSpec eventGetCmd();
cli::CommandSpec eventListCmd();
cli::CommandSpec integrationDisable();
cli::CommandSpec integrationEnable();
cli::CommandSpec integrationList();
cli::CommandSpec policyCreate();
cli::CommandSpec policyDeleteCmd();
cli::CommandSpec policyDescribeCmd();
cli::CommandSpec policyListCmd();
cli::CommandSpec repoSyncCmd();
cli::CommandSpec secretCreate();
cli::CommandSpec secretDelete();
cli::CommandSpec secretDescribeCmd();
cli::CommandSpec secretListCmd();

// auth and the workflow leaves
cli::CommandSpec authCmd();
cli::CommandSpec deleteCmd();
cli::CommandSpec describeCmd();
cli::CommandSpec executeCmd();
cli::CommandSpec launchCmd();
cli::CommandSpec listCmd();
cli::CommandSpec uploadCmd();
cli::CommandSpec validateCmd();

// The whole command tree: every group under the root and every leaf under its group, with
// their flags. Each call builds a tree of its own.
std::unique_ptr<cli::Command> buildTree();

// The tree that the command line `args` (without the program name) needs: the whole tree, less
// the leaves of the groups it does not name. A request runs after building its own group only.
std::unique_ptr<cli::Command> buildTreeFor(const std::vector<std::string>& args);

}  // namespace tavori::commands
