// The command a performance task would run: executable and arguments.
#pragma once

#include <string>
#include <vector>

namespace brivane {

struct PerformanceCommandDescriptor {
    std::string path{};
    std::vector<std::string> arguments{};

    bool operator==(const PerformanceCommandDescriptor&) const = default;
};

}  // namespace brivane
