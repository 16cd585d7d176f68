/*
 * Finds out whether dry run was asked for by comparing whole arguments with the launch option, so
 * "--brivane-dry-run=1" does not count.
 */
#include "scan/dry_run.h"

#include <algorithm>

#include "platform/core/process_arguments.h"

namespace brivane {

bool argumentsRequestDryRun(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), kDryRunLaunchOption) != arguments.end();
}

bool isDryRun() {
    static const bool value = argumentsRequestDryRun(platform::processArguments());
    return value;
}

}  // namespace brivane
