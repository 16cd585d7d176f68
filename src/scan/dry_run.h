// The process-wide dry-run switch: with it on, removals and quits only report what
// they would do.
#pragma once

#include <string>
#include <vector>

namespace brivane {

inline constexpr const char* kDryRunLaunchOption = "--brivane-dry-run";

// True when the process was started with the whole argument "--brivane-dry-run".
// Computed once on first read, from any thread, and constant afterwards.
bool isDryRun();

// The rule behind isDryRun, for a given argument list.
bool argumentsRequestDryRun(const std::vector<std::string>& arguments);

}  // namespace brivane
