// How the service core runs one command: executable path and arguments in, exit status
// and captured output out. Throws brivane::Error when the command cannot be started.
// Must be safe to call from several threads at once; tests hand the core a fake.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "helper/model/performance_command_result.h"

namespace brivane {

using PerformanceCommandExecutor = std::function<PerformanceCommandResult(
    const std::string& executablePath, const std::vector<std::string>& arguments)>;

}  // namespace brivane
