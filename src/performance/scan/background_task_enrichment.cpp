/*
 * Moves background items that live inside an application bundle over to the report's login items,
 * where they are shown as blocked with a pointer to System Settings. The target path alone decides
 * which items move; each one is rebuilt as a new task, and the rest keep their order. The switch
 * for registry enrichment and the bundle lookup are separate helpers.
 */
#include "performance/scan/background_task_enrichment.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/core/file_url.h"
#include "platform/fs/app_bundle_path.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

// Matched anywhere in the target path. The slashes at both ends make only whole folder names
// count: "/Contents/Helpers/tool" matches, "/Contents/HelpersOld/tool" does not.
constexpr std::array<std::string_view, 5> kEmbeddedFolders = {
    "/Contents/Library/LoginItems/",    "/Contents/Library/LaunchAgents/",
    "/Contents/Library/LaunchDaemons/", "/Contents/Helpers/",
    "/Contents/XPCServices/",
};

bool isEmbedded(const PerformanceTask& task) {
    for (const std::string_view folder : kEmbeddedFolders) {
        if (task.targetPath().find(folder) != std::string::npos)
            return true;
    }
    return false;
}

PerformanceTask embeddedLoginItem(const PerformanceTask& task) {
    std::string identifier;
    // The identifier is a full bundle path when there is one, otherwise a bare file name:
    // "/opt/Tool/Contents/Helpers/agent.plist" has no ".app" folder and gives "agent".
    if (auto bundle = enclosingAppBundlePath(task.targetPath()); bundle && !bundle->empty())
        identifier = std::move(*bundle);
    else
        identifier =
            platform::FileURL(task.targetPath()).deletingPathExtension().lastPathComponent();

    PerformanceTask::Parameters parameters;
    parameters.capabilityID = PerformanceCapabilityID::disableLoginItem;
    parameters.kind = PerformanceTaskKind::loginItem;
    parameters.title = task.title();
    parameters.subtitle = platform::L(
        "performance.btm_snapshot.embedded_login_item.subtitle",
        "This app manages its own Login Item. Brivane cannot remove it directly; use the button "
        "on the right to turn it off in System Settings.");
    parameters.targetPath = task.targetPath();
    parameters.iconPath = task.iconPath();
    parameters.appName = task.appName();
    parameters.ownership = task.ownership();
    // The blocked decision, the blocked risk and the cleared selection belong together: the item
    // is for display, and the user has to act on it in System Settings.
    parameters.safetyDecision = PerformanceSafetyDecision::blocked(
        platform::L("performance.btm_snapshot.embedded_login_item.blocked_reason",
                    "This app manages its own Login Item. Turn it off manually in System "
                    "Settings."));
    parameters.availability = task.availability();
    parameters.evidence = task.evidence();
    parameters.risk = PerformanceRiskLevel::blocked;
    parameters.loginItemOrigin =
        LoginItemOrigin::btmOnly(std::move(identifier), std::string(kLoginItemsSettingsURL));
    parameters.runtimeState = LaunchdRuntimeState::unknown();
    parameters.isSelected = false;
    return PerformanceTask(std::move(parameters));
}

}  // namespace

std::optional<std::string> enclosingAppBundlePath(std::string_view path) {
    return platform::innermostAppBundlePath(platform::FileURL(path).path());
}

bool isBTMEnrichmentEnabled(const platform::UserDefaults& defaults) {
    // Tests for presence, not truth, so a stored false in the fallback key turns the feature off
    // even when the enabled key is true.
    if (defaults.hasValueForKey(kBTMEnrichmentFallbackEnabledKey))
        return defaults.boolForKey(kBTMEnrichmentFallbackEnabledKey);
    return defaults.boolForKey(kBTMEnrichmentEnabledKey);
}

PerformanceOptimizationReport downgradeEmbeddedLoginItems(
    const PerformanceOptimizationReport& report) {
    std::vector<PerformanceTask> kept;
    std::vector<PerformanceTask> downgraded;
    for (const PerformanceTask& task : report.backgroundItems) {
        if (isEmbedded(task))
            downgraded.push_back(embeddedLoginItem(task));
        else
            kept.push_back(task);
    }
    if (downgraded.empty())
        return report;

    // The report is rebuilt field by field, so a field added to it needs a line here too, or it is
    // lost whenever an item is moved.
    PerformanceOptimizationReport result;
    result.generatedAt = report.generatedAt;
    result.quickActions = report.quickActions;
    result.maintenanceTasks = report.maintenanceTasks;
    result.loginItems = report.loginItems;
    result.loginItems.insert(result.loginItems.end(), std::make_move_iterator(downgraded.begin()),
                             std::make_move_iterator(downgraded.end()));
    result.backgroundItems = std::move(kept);
    result.loginItemsAutomationDenied = report.loginItemsAutomationDenied;
    result.loginItemsUnavailable = report.loginItemsUnavailable;
    return result;
}

}  // namespace brivane
