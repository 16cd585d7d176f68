// The helper's fixed names: its service, plist, program and log files.
#pragma once

#include <string_view>

#include "helper/model/apps_privileged_operation_xpc.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "platform/service/service_manager.h"

namespace brivane {

struct PerformancePrivilegedHelperConfiguration {
    PerformancePrivilegedHelperConfiguration() = delete;

    // Also the launchd label, the Mach service and the identifier the diagnostics expect.
    static constexpr std::string_view serviceName = PerformancePrivilegedOperationXPC::serviceName;
    static constexpr std::string_view appsServiceName = AppsPrivilegedOperationXPC::serviceName;
    static constexpr std::string_view plistName = "com.brivane.performance.privileged-helper.plist";
    static constexpr std::string_view daemonPlistFolder = platform::kBundleLaunchDaemonsFolder;
    static constexpr std::string_view bundleProgram =
        "Contents/Library/LaunchServices/com.brivane.performance.privileged-helper";
    static constexpr std::string_view standardOutPath = "/var/log/brivane-performance-helper.log";
    static constexpr std::string_view standardErrorPath = "/var/log/brivane-performance-helper.err";
};

}  // namespace brivane
