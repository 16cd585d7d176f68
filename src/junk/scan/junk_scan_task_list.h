// The junk scan's tasks, in the order the engine queues them: the one place a task is
// added to the junk scan. Tasks earlier in the list start first.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "junk/scan/broken_prefs_scan_task.h"
#include "junk/scan/deleted_users_scan_task.h"
#include "junk/scan/junk_directory_candidate_scan.h"
#include "junk/scan/system_location_scan_tasks.h"
#include "junk/simulators/simctl_runner.h"
#include "platform/core/locations.h"
#include "platform/system/account_database.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"
#include "scan/scan_task.h"

namespace brivane {

// What the tasks are built over. The defaults are the product's; tests and benchmarks
// give their own home, knowledge base, size adapter, accounts and shorter limits.
struct JunkScanContext {
    std::string home = platform::homeDirectory();
    const KnowledgeBase* knowledgeBase = &KnowledgeBase::shared();
    FilesystemAdapter* adapter = &DefaultFilesystemAdapter::shared();
    std::shared_ptr<const platform::AccountDatabase> accounts = platform::systemAccountDatabase();
    std::chrono::milliseconds directoryTimeBudget = kJunkDirectoryTimeBudget;
    std::chrono::milliseconds accountQueryTimeout =
        DeletedUsersScanTask::kDefaultAccountQueryTimeout;
    std::chrono::milliseconds preferencesRereadDelay = BrokenPrefsScanTask::kDefaultRereadDelay;
    // How root-owned system caches are measured: the privileged helper's inspection as
    // the application plugged it in, unavailable where it did not.
    PrivilegedDirectoryInspector privilegedInspector = makePrivilegedDirectoryInspector();
    // Whether this user can read a folder; empty for the system's own answer.
    SystemCacheScanTask::ReadabilityCheck isReadable;
    SimctlRunner simctlRunner = defaultSimctlRunner();
};

std::vector<std::shared_ptr<ScanTask>> makeJunkScanTasks(const JunkScanContext& context);
// Over the current home folder and the process-wide services.
std::vector<std::shared_ptr<ScanTask>> makeJunkScanTasks();

}  // namespace brivane
