// The closed set of command lines the privileged helper may run as root, one per
// operation, and the checks of every variable part of them. Compiled into the helper,
// which validates each request before acting, and into the application, which builds
// its requests here so that both sides agree on every byte.
//
// Every comparison is byte for byte, and every number is ASCII digits: text that merely
// looks equal (another Unicode form, other digits) is refused. System locations go
// through platform::systemPath, so a test's system root moves them all together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_command_request.h"
#include "helper/model/performance_privileged_operation.h"
#include "helper/model/performance_privileged_policy_error.h"
#include "platform/core/uuid.h"

namespace brivane {

// An executable and the arguments after it.
struct PerformanceCommandLine {
    std::string executablePath;
    std::vector<std::string> arguments;

    bool operator==(const PerformanceCommandLine&) const = default;
};

struct PerformancePrivilegedOperationPolicy {
    // The canonical line of an operation (executables under the system root).
    static PerformanceCommandLine commandLine(const PerformancePrivilegedOperation& operation);

    // The complete check of a request, throwing PerformancePrivilegedPolicyError on the
    // first failure: the command line must be the canonical one, then each variable part
    // must fit. A user's plists and backups are looked for in the home folder of the user
    // the request acts for: this process's own (HOME) in the first form, `userHome` in
    // the second (no value: a user without a home, for whom only the system places
    // pass). A plist is loaded into, or booted out of, the system domain only from the
    // system launchd folders, never from a place a user can write. Who may ask for what
    // is not decided here but by the helper, from the peer it serves.
    static void validate(const PerformanceCommandRequest& request);
    static void validate(const PerformanceCommandRequest& request,
                         const std::optional<std::string>& userHome);

    // A request for an operation with its canonical line and a fresh requestID, asking
    // no administrator authorization and naming no audit record or backup.
    static PerformanceCommandRequest canonicalRequest(PerformancePrivilegedOperation operation);
    // A request for an action plan with a fresh requestID; throws
    // PerformancePrivilegedPolicyError for a plan with no privileged operation or with an
    // unexpected command line. validate remains the complete check.
    static PerformanceCommandRequest request(const PerformanceActionPlan& plan,
                                             std::optional<platform::Uuid> auditID = {},
                                             std::optional<platform::Uuid> backupID = {});
    // The restore request for a launch-item backup, with a fresh requestID; admin
    // authorization is asked exactly for the system domain.
    static PerformanceCommandRequest rollbackRequest(
        const DisabledLaunchItemBackupManifest& manifest,
        std::optional<platform::Uuid> auditID = {});

    // The single checks, each throwing PerformancePrivilegedPolicyError.
    static void require(std::string_view path, std::string_view expectedPath);
    static void require(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& expectedArguments);
    static void requireSafePeriodicScript(std::string_view script);
    static void requireSafeVolumePath(std::string_view path);
    static void requirePositiveInteger(std::string_view value, std::string_view name);
    static void requireSafeLaunchdDomain(std::string_view domain);
    // The path checks for this process's user, and for the user whose home is given.
    static void requireSafeLaunchdPath(std::string_view path);
    static void requireSafeLaunchdPath(std::string_view path,
                                       const std::optional<std::string>& userHome);
    static void requireSafeBackupPath(std::string_view path,
                                      const std::optional<std::string>& userHome);
    // Below the system launchd folders, which only root can write.
    static bool isSystemLaunchdLocation(std::string_view expandedPath);

    // A leading "~" or "~/" names the user's home folder (this process's, or the one
    // given; with no home it stays as written); other text, a "~name/..." included, is
    // kept as it is.
    static std::string expandingTilde(std::string_view path);
    static std::string expandingTilde(std::string_view path,
                                      const std::optional<std::string>& userHome);

    // The fixed places the checks use, under the system root (no trailing slash).
    static std::string startupVolumePath();        // "/"
    static std::string volumesFolderPath();        // "/Volumes"
    static std::string systemLaunchAgentsPath();   // "/Library/LaunchAgents"
    static std::string systemLaunchDaemonsPath();  // "/Library/LaunchDaemons"
    // Below a user's home folder.
    static constexpr std::string_view userLaunchAgentsFolder = "Library/LaunchAgents/";
    static constexpr std::string_view userDisabledItemsFolder =
        "Library/Application Support/Brivane/Disabled Launch Items/";
    static constexpr std::string_view systemDomain = "system";
    static constexpr std::string_view guiDomainPrefix = "gui/";
};

}  // namespace brivane
