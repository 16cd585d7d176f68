// What the application bundle must hold for the helper: the daemon's property list in
// the bundle's daemon folder and the helper executable the list names, and what that
// list says.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist/plist_value.h"

namespace brivane {

struct PerformancePrivilegedHelperBundleManifest {
    // The two file tests validate makes; a test hands in its own.
    struct FileManager {
        std::function<bool(const std::string& path)> fileExists;
        std::function<bool(const std::string& path)> isExecutableFile;
        static FileManager standard();
    };

    std::string label;
    std::string plistName;
    std::string bundleProgram;  // relative to the bundle root
    std::string machServiceName;
    // The other services the same executable serves: the helper serves both its
    // services from one process, and launchd must route each of them to it.
    std::vector<std::string> additionalMachServiceNames;
    // The requirement the daemon admits clients by, handed to it in its environment.
    // Absent for the bundle as built: the installing user is known only when the helper
    // is registered, and the service manager writes it into the daemon's configuration.
    std::optional<std::string> clientRequirement;

    // The helper's default manifest: label and Mach service the service name, both
    // services routed, the bundle program and plist name of the default configuration.
    static PerformancePrivilegedHelperBundleManifest standard();

    // "Contents/Library/LaunchDaemons/" + plistName.
    std::string daemonPlistRelativePath() const;

    // Plist first, then program: "Missing daemon plist at <relative path>." when no
    // file exists there, "Missing executable helper at <bundleProgram>." when the
    // program is not an executable file.
    std::vector<std::string> validate(
        const std::string& appBundleURL,
        const FileManager& fileManager = FileManager::standard()) const;

    // Label, BundleProgram, MachServices (every service -> true), RunAtLoad, KeepAlive,
    // StandardOutPath, StandardErrorPath, and EnvironmentVariables with the client
    // requirement when there is one. The bundle's plist holds this same dictionary.
    platform::PlistValue launchdPlistDictionary() const;

    bool operator==(const PerformancePrivilegedHelperBundleManifest&) const = default;
};

}  // namespace brivane
