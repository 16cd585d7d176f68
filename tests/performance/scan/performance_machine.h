// A machine-shaped tree for one performance scan test: a system root and a home of its
// own, with launch plists, application bundles and stand-ins for the system tools the
// scans run.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "performance/scan/code_signing_resolver.h"
#include "performance/scan/items/performance_item_scan_services.h"
#include "performance/scan/launchd_ownership_resolver.h"
#include "performance/scan/performance_scan_context.h"
#include "platform/core/bundle.h"
#include "platform/core/locations.h"
#include "platform/plist/plist.h"
#include "support/temp_dir.h"

namespace brivane::testing {

class PerformanceMachine {
  public:
    const ScopedSystemRoot root;
    const ScopedHome home;
    // The owner rules resource lives here (app_files.csv); none by default.
    const TempDir resources;
    // Signing and ownership of this test alone: the stand-in codesign, a cache of its own.
    SigningInfoCache signingCache;
    const CodeSigningResolver signing{platform::defaultProcessRunner(), signingCache};
    const LaunchdOwnershipResolver ownership{platform::Bundle(resources.path()), signing};

    // The scans' services on this machine; no launchd listing unless a test gives one.
    PerformanceItemScanServices services() const {
        PerformanceItemScanServices services;
        services.ownership = &ownership;
        services.signing = &signing;
        services.runtimeSnapshot = [] { return std::optional<LaunchdRuntimeProbe::Snapshot>(); };
        return services;
    }

    // A system location ("/Library/LaunchAgents") on this machine.
    static std::string system(std::string_view path) { return platform::systemPath(path); }
    static std::string inHome(std::string_view relative) { return platform::homePath(relative); }

    // Writes `contents` at the absolute `path`, making its folders.
    static std::string writeFile(const std::string& path, std::string_view contents) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
        if (!out)
            throw std::runtime_error("cannot write " + path);
        return path;
    }

    static std::string writePlist(const std::string& path, const platform::PlistValue& plist) {
        return writeFile(path, platform::writeXmlPropertyList(plist));
    }

    // A launchd plist with a label and, when given, its program arguments.
    static platform::PlistValue launchdPlist(const std::string& label,
                                             const std::vector<std::string>& arguments = {}) {
        platform::PlistDictionary dictionary;
        dictionary["Label"] = label;
        if (!arguments.empty()) {
            platform::PlistArray array;
            for (const std::string& argument : arguments)
                array.emplace_back(argument);
            dictionary["ProgramArguments"] = std::move(array);
        }
        return dictionary;
    }

    // An application bundle folder with an Info.plist holding the texts given.
    static std::string writeAppBundle(const std::string& path,
                                      const std::optional<std::string>& displayName,
                                      const std::optional<std::string>& identifier = {}) {
        platform::PlistDictionary info;
        if (displayName)
            info["CFBundleDisplayName"] = *displayName;
        if (identifier)
            info["CFBundleIdentifier"] = *identifier;
        writePlist(path + "/Contents/Info.plist", info);
        return path;
    }

    // A scan context whose probes answer at once: memory with plenty to reclaim at low
    // pressure, and a volume with about 15 GB of purgeable space.
    static PerformanceScanContext answeringContext() {
        PerformanceScanContext context;
        context.memoryPressure = [] {
            return std::optional(
                PerformanceMemoryPressureSnapshot{{16384, 100000, 1000, 50000, 0, 1000, 1000, 0}});
        };
        context.volumeCapacity = [](const std::string& path) {
            return std::optional(PerformanceVolumeCapacitySnapshot{path, 10'000'000'000,
                                                                   25'000'000'000, std::nullopt});
        };
        return context;
    }

    // A shell script at the system location `tool`.
    static void installTool(std::string_view tool, const std::string& body) {
        const std::string path = system(tool);
        writeFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }

    // A codesign stand-in: the bundles named sign as the team given (the developer is
    // "<team> Developer"); anything else is not signed.
    static void installCodesign(const std::map<std::string, std::string>& teams) {
        std::string body = "case \"$2\" in\n";
        for (const auto& [path, team] : teams) {
            body += "'" + path +
                    "') printf 'Identifier=x\\nAuthority=Developer ID Application: " + team +
                    " Developer (" + team + ")\\nTeamIdentifier=" + team + "\\n' >&2; exit 0;;\n";
        }
        body += "*) echo \"$2: code object is not signed at all\" >&2; exit 1;;\nesac\n";
        installTool("/usr/bin/codesign", body);
    }
};

}  // namespace brivane::testing
