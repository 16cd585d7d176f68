// How a destructive path runs: for real, or in dry run, where removals and quits only
// report what they would do. Every destructive path takes the mode it runs in; the
// process-wide mode comes from the launch option and a test can replace it.
#pragma once

#include <string>
#include <vector>

namespace brivane {

enum class ExecutionMode {
    live,
    dryRun,
};

inline constexpr const char* kDryRunLaunchOption = "--brivane-dry-run";

// dryRun when the process was started with the whole argument "--brivane-dry-run".
// Read from the arguments once, on first use from any thread, and constant afterwards
// (but for a ScopedExecutionMode in a test).
ExecutionMode processExecutionMode();
// Whether the process-wide mode is dry run.
bool isDryRun();

// The rule behind the process-wide mode, for a given argument list.
bool argumentsRequestDryRun(const std::vector<std::string>& arguments);
ExecutionMode executionModeForArguments(const std::vector<std::string>& arguments);

// Makes processExecutionMode() answer `mode` until destroyed; nested ones restore the
// one before them.
class ScopedExecutionMode {
  public:
    explicit ScopedExecutionMode(ExecutionMode mode);
    ~ScopedExecutionMode();
    ScopedExecutionMode(const ScopedExecutionMode&) = delete;
    ScopedExecutionMode& operator=(const ScopedExecutionMode&) = delete;

  private:
    int previous_;
};

}  // namespace brivane
