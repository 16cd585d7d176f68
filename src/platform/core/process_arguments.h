// The process's command-line arguments, as the platform's process-info object keeps
// them: recorded by main(), or read from /proc/self/cmdline when main() did not.
#pragma once

#include <string>
#include <vector>

namespace brivane::platform {

void setProcessArguments(int argc, const char* const* argv);
void setProcessArguments(std::vector<std::string> arguments);
// Every argument, the program name first.
std::vector<std::string> processArguments();

}  // namespace brivane::platform
