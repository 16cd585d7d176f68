/*
 * Answers which mode the process runs in: the one derived from the launch arguments, unless a
 * ScopedExecutionMode has put another in the shared atomic override, which is read anew on every
 * call.
 */
#include "scan/execution_mode.h"

#include <algorithm>
#include <atomic>

#include "platform/core/process_arguments.h"

namespace brivane {

namespace {

constexpr int kNoOverride = -1;

std::atomic<int>& overrideStorage() {
    static std::atomic<int> mode{kNoOverride};
    return mode;
}

}  // namespace

bool argumentsRequestDryRun(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), kDryRunLaunchOption) != arguments.end();
}

ExecutionMode executionModeForArguments(const std::vector<std::string>& arguments) {
    return argumentsRequestDryRun(arguments) ? ExecutionMode::dryRun : ExecutionMode::live;
}

ExecutionMode processExecutionMode() {
    static const ExecutionMode launched = executionModeForArguments(platform::processArguments());
    const int replaced = overrideStorage().load();
    return replaced == kNoOverride ? launched : static_cast<ExecutionMode>(replaced);
}

bool isDryRun() {
    return processExecutionMode() == ExecutionMode::dryRun;
}

// Scopes must end in reverse order of creation: from -1, an outer dryRun stores 1 and an inner
// live stores 0; ending them puts back 1, then -1, which uncovers the launch mode.
ScopedExecutionMode::ScopedExecutionMode(ExecutionMode mode)
    : previous_(overrideStorage().exchange(static_cast<int>(mode))) {}

ScopedExecutionMode::~ScopedExecutionMode() {
    overrideStorage().store(previous_);
}

}  // namespace brivane
