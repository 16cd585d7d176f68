// Removes one login item through System Events scripting: the record of the item is
// written first, its application is asked to quit, and the script deletes the item by
// its path, or by its name when exactly one item has that name. Only the script's own
// word that it removed the item counts as a removal.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_execution_outcome.h"
#include "helper/stores/disabled_login_item_store.h"
#include "performance/scan/login_item_apple_script_runner.h"
#include "platform/core/clock.h"

namespace brivane {

// What removal uses of the machine; each empty member takes the system's own.
struct LoginItemRemovalServices {
    // The store of removal records; none: "Disabled Login Items" of the current home.
    std::optional<DisabledLoginItemStore> store{};
    // Asks the application at the path to quit, waits up to the seconds given, and
    // returns how many copies still run.
    std::function<int(const std::string& appPath, double timeoutSeconds)> terminateApps{};
    // Runs the script with its arguments (the script runner, osascript, by default).
    std::function<LoginItemAppleScriptRunner::RunOutcome(const std::string& script,
                                                         const std::vector<std::string>& arguments)>
        runScript{};
    // The bundle identifier of the bundle at the path, if any.
    std::function<std::optional<std::string>(const std::string& bundlePath)> bundleIdentifier{};
    std::function<platform::WallTime()> now{};
};

struct LoginItemRemovalResult {
    PerformanceExecutionOutcome outcome = PerformanceExecutionOutcome::failed;
    std::string message;
    std::map<std::string, std::string> auditMetadata;
    std::optional<std::string> manifestPath;
};

struct LoginItemRemoval {
    LoginItemRemoval() = delete;

    static constexpr double kTerminateTimeoutSeconds = 2.0;

    // Never throws.
    static LoginItemRemovalResult remove(const PerformanceActionPlan& plan,
                                         const LoginItemRemovalServices& services);

    // Arguments: the application path, then the item name. Deletes the last item whose path
    // is the path; failing that, the one item with the name, when exactly one has it.
    // Answers "removed-by-path", "removed-by-name", "ambiguous-name" or "not-found".
    static constexpr std::string_view script = R"(on run argv
    if (count of argv) < 2 then
        return "not-found"
    end if
    set targetPath to item 1 of argv
    set targetName to item 2 of argv
    tell application "System Events"
        set total to count of login items
        -- Pass 1: exact path match.
        repeat with i from total to 1 by -1
            set liPath to ""
            try
                set liPath to path of login item i
            end try
            if liPath is equal to targetPath then
                delete login item i
                return "removed-by-path"
            end if
        end repeat
        -- Pass 2: name match, only when the name is unique among the login items, so
        -- that another application's item of the same name is never removed.
        set total to count of login items
        set matchIndex to 0
        set matchCount to 0
        repeat with i from 1 to total
            set liName to ""
            try
                set liName to name of login item i
            end try
            if liName is equal to targetName then
                set matchCount to matchCount + 1
                set matchIndex to i
            end if
        end repeat
        if matchCount is 1 then
            delete login item matchIndex
            return "removed-by-name"
        end if
        if matchCount > 1 then
            return "ambiguous-name"
        end if
    end tell
    return "not-found"
end run)";

    static std::string systemSettingsRequiredText();
    static std::string tccDeniedText();
    static std::string appleScriptFailedStatusText(int status);
    static std::string osascriptLaunchFailedText(const std::string& reason);
    static std::string timeoutText();
    static std::string notFoundText(const std::string& name);
    static std::string ambiguousNameText(const std::string& name);
    static std::string unconfirmedText(const std::string& name);
    static std::string removedText(const std::string& name);
    static std::string recordFailedText(const std::string& reason);
};

}  // namespace brivane
