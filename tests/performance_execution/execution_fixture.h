// A coordinator over stores in a test home, a helper double that answers each request
// with a status a test sets and records what it was asked, login-item services that
// answer without a script runner, and task builders.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_task.h"
#include "performance/client/performance_privileged_client_error.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance_memory/ram_release_doubles.h"
#include "support/temp_dir.h"

namespace brivane::execution_test {

namespace fs = std::filesystem;

// The runner it hands out captures this object by pointer, so the double must outlive any
// coordinator built from it. Its requests pile up across all the coordinators of one test, and
// counts are therefore totals, not per-run figures.
struct HelperDouble {
    std::vector<PerformanceCommandRequest> requests;
    // By capability name; unset ones answer status 0 with empty output.
    std::map<std::string, PerformanceCommandResult> answers;
    // Runs after the request is recorded and before the answer is looked up, so a test can inspect
    // the disk as it stands when the helper is called.
    std::function<void(const PerformanceCommandRequest&)> before;

    PerformanceCommandRunner runner() {
        return [this](const PerformanceCommandRequest& request) {
            requests.push_back(request);
            if (before)
                before(request);
            // The key is the raw capability name, such as launchctlBootout. A flushDNS request
            // with no entry falls through to a default result, which the coordinator reads as
            // success.
            const auto found = answers.find(std::string(rawValue(request.operation.capability())));
            return found != answers.end() ? found->second : PerformanceCommandResult{};
        };
    }
};

// Replaces the script run, the app termination and the bundle lookup, but keeps a real record
// store on disk, so tests can read back what a removal wrote. Its lambdas capture this object too.
struct LoginItemDouble {
    std::vector<std::vector<std::string>> scriptRuns;
    std::vector<std::string> terminated;
    LoginItemAppleScriptRunner::RunOutcome outcome =
        LoginItemAppleScriptRunner::RunOutcome::ok("removed-by-path");
    // Called once the arguments are recorded and before the outcome is returned, which lets a test
    // look at the state in the middle of a removal.
    std::function<void()> whileRunning;

    LoginItemRemovalServices services(const platform::FileURL& storeRoot) {
        LoginItemRemovalServices s;
        s.store = DisabledLoginItemStore(storeRoot);
        s.terminateApps = [this](const std::string& path, double) {
            terminated.push_back(path);
            // The removal tests expect loginItem.terminate.remaining to be "0", in line with this
            // value.
            return 0;
        };
        s.runScript = [this](const std::string&, const std::vector<std::string>& arguments) {
            scriptRuns.push_back(arguments);
            if (whileRunning)
                whileRunning();
            // Read at call time, so a test may change the outcome after the services were handed
            // out.
            return outcome;
        };
        s.bundleIdentifier = [](const std::string&) {
            return std::optional<std::string>("com.example.app");
        };
        return s;
    }
};

class ExecutionFixture : public ::testing::Test {
  protected:
    // Must stay the first member: the folder URLs below are built from its path in declaration
    // order, and it is destroyed after them.
    testing::ScopedHome home;
    HelperDouble helper;
    LoginItemDouble loginItems;
    // Naming a folder here does not create it. Tests use that to tell a run that wrote nothing
    // from one that left an empty folder.
    platform::FileURL auditRoot{
        home.path() + "/Library/Application Support/Brivane/Performance Audit", true};
    platform::FileURL backupRoot{
        home.path() + "/Library/Application Support/Brivane/Disabled Launch Items", true};
    platform::FileURL loginRoot{
        home.path() + "/Library/Application Support/Brivane/Disabled Login Items", true};
    std::vector<double> sleeps;

    // Each call builds a new coordinator over the same folders and doubles, so files and recorded
    // requests carry over from one run to the next within a test.
    PerformanceExecutionCoordinator coordinator() {
        PerformanceExecutionCoordinator c{PerformanceAuditStore(auditRoot),
                                          DisabledItemBackupStore(backupRoot), helper.runner()};
        c.environment.loginItems = loginItems.services(loginRoot);
        c.environment.executionMode = [] { return ExecutionMode::live; };
        // Records the wait instead of taking it, so tests stay fast and can still check its
        // length.
        c.environment.sleep = [this](double seconds) { sleeps.push_back(seconds); };
        c.environment.memoryPressure = [] { return std::optional(ram_test::relaxedSnapshot()); };
        c.environment.volumeCapacity = [](const std::string&) {
            return std::optional<PerformanceVolumeCapacitySnapshot>();
        };
        return c;
    }

    // A launch agent plist in the test home.
    std::string agentPlist(const std::string& label = "com.example.updater") {
        return home.dir().write(
            "Library/LaunchAgents/" + label + ".plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
            "<dict><key>Label</key><string>" +
                label + "</string></dict></plist>\n");
    }

    // Counts regular files at any depth; a missing folder counts as 0, so callers need not check
    // for it first.
    static std::size_t filesIn(const platform::FileURL& folder) {
        std::error_code ec;
        if (!fs::exists(folder.path(), ec))
            return 0;
        std::size_t count = 0;
        for (auto it = fs::recursive_directory_iterator(folder.path(), ec);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_regular_file())
                ++count;
        }
        return count;
    }
    // Looks at direct children only. Each backup has a folder of its own under the backup root, so
    // there this is the number of backups.
    static std::size_t foldersIn(const platform::FileURL& folder) {
        std::error_code ec;
        std::size_t count = 0;
        if (!fs::exists(folder.path(), ec))
            return 0;
        for (const auto& entry : fs::directory_iterator(folder.path(), ec))
            count += entry.is_directory() ? 1 : 0;
        return count;
    }
};

inline PerformanceTask task(
    PerformanceTaskKind kind, std::string title = "Task", std::string target = "/",
    PerformanceSafetyDecision decision = PerformanceSafetyDecision::allowManual(),
    std::optional<LoginItemOrigin> origin = std::nullopt,
    std::optional<PerformanceCommandDescriptor> command = std::nullopt) {
    PerformanceTask::Parameters p;
    p.kind = kind;
    p.title = std::move(title);
    p.targetPath = std::move(target);
    p.safetyDecision = std::move(decision);
    p.loginItemOrigin = std::move(origin);
    p.executionCommand = std::move(command);
    return PerformanceTask(std::move(p));
}

// Name and path go both into the task and into its AppleScript origin, so they are copied rather
// than moved.
inline PerformanceTask loginItemTask(std::string name = "Notes Helper",
                                     std::string path = "/Applications/Notes Helper.app") {
    return task(PerformanceTaskKind::loginItem, name, path,
                PerformanceSafetyDecision::allowManual(), LoginItemOrigin::appleScript(name, path));
}

}  // namespace brivane::execution_test
