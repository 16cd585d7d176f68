/*
 * Describes the helper's launchd job and checks that an application bundle contains the files it
 * needs. The standard manifest takes its names from the shared configuration; validate looks for
 * the plist and program on disk, and launchdPlistDictionary turns the same fields into
 * property-list values. File tests go through replaceable functions, so validation itself does not
 * touch the disk directly.
 */
#include "performance/client/performance_privileged_helper_bundle_manifest.h"

#include <sys/stat.h>

#include "performance/client/performance_privileged_helper_configuration.h"
#include "performance/scan/performance_scan_context.h"
#include "platform/service/daemon_configuration.h"

namespace brivane {

using Configuration = PerformancePrivilegedHelperConfiguration;

PerformancePrivilegedHelperBundleManifest::FileManager
PerformancePrivilegedHelperBundleManifest::FileManager::standard() {
    // stat follows symbolic links, so a dangling link counts as missing, as does a path that
    // cannot be reached.
    return {[](const std::string& path) {
                struct stat info {};
                return ::stat(path.c_str(), &info) == 0;
            },
            isExecutableFileAtPath};
}

PerformancePrivilegedHelperBundleManifest PerformancePrivilegedHelperBundleManifest::standard() {
    // The values are matched to fields by position, and the first four are all strings: reordering
    // the fields would swap them without a compile error.
    return {std::string(Configuration::serviceName),       std::string(Configuration::plistName),
            std::string(Configuration::bundleProgram),     std::string(Configuration::serviceName),
            {std::string(Configuration::appsServiceName)}, std::nullopt};
}

std::string PerformancePrivilegedHelperBundleManifest::daemonPlistRelativePath() const {
    return std::string(Configuration::daemonPlistFolder) + plistName;
}

std::vector<std::string> PerformancePrivilegedHelperBundleManifest::validate(
    const std::string& appBundleURL, const FileManager& fileManager) const {
    // Exactly one separator is ensured, so "/A.app" and "/A.app/" both give the root "/A.app/".
    const std::string root = appBundleURL.ends_with('/') ? appBundleURL : appBundleURL + "/";
    // Neither check stops the other, so a bundle lacking both files reports two failures.
    std::vector<std::string> failures;
    if (!fileManager.fileExists(root + daemonPlistRelativePath()))
        failures.push_back("Missing daemon plist at " + daemonPlistRelativePath() + ".");
    if (!fileManager.isExecutableFile(root + bundleProgram))
        failures.push_back("Missing executable helper at " + bundleProgram + ".");
    return failures;
}

platform::PlistValue PerformancePrivilegedHelperBundleManifest::launchdPlistDictionary() const {
    platform::PlistDictionary machServices{{machServiceName, true}};
    for (const std::string& name : additionalMachServiceNames)
        machServices.emplace(name, true);
    // launchd reads these exact key names. RunAtLoad starts the helper as soon as the job is
    // loaded, and KeepAlive has it started again after it exits.
    platform::PlistDictionary dictionary{
        {"Label", label},
        {"BundleProgram", bundleProgram},
        {"MachServices", std::move(machServices)},
        {"RunAtLoad", true},
        {"KeepAlive", true},
        {"StandardOutPath", Configuration::standardOutPath},
        {"StandardErrorPath", Configuration::standardErrorPath},
    };
    // Without a requirement the EnvironmentVariables key is left out altogether, not written
    // empty.
    if (clientRequirement) {
        dictionary.emplace("EnvironmentVariables",
                           platform::PlistDictionary{
                               {std::string(platform::DaemonConfiguration::clientRequirementKey),
                                *clientRequirement}});
    }
    return dictionary;
}

}  // namespace brivane
