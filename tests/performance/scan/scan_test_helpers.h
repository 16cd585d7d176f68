// Small helpers the performance scan tests share.
#pragma once

#include <string>
#include <vector>

#include "helper/model/performance_task.h"
#include "support/temp_dir.h"

namespace brivane::testing {

inline std::string performanceScanFixture(const std::string& name) {
    return fixturePath("performance/scan", name);
}

// Keeps the order of the task's evidence and any repeated keys, so one comparison checks content,
// order and count together.
inline std::vector<std::string> evidenceKeys(const PerformanceTask& task) {
    std::vector<std::string> keys;
    for (const auto& e : task.evidence())
        keys.push_back(e.key);
    return keys;
}

// Entry i belongs to tasks[i]; no tasks give an empty list, and equal paths are not merged.
inline std::vector<std::string> targetPaths(const std::vector<PerformanceTask>& tasks) {
    std::vector<std::string> paths;
    for (const PerformanceTask& task : tasks)
        paths.push_back(task.targetPath());
    return paths;
}

} // namespace brivane::testing
