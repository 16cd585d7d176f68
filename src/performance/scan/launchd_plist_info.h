// A launchd property list found in a LaunchAgents or LaunchDaemons folder, as the
// performance scan describes it: its label, the programs it names and the launchd
// domain its folder puts it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

enum class LaunchdDomain : std::uint8_t {
    user,
    systemAgent,
    systemDaemon,
    unknown,
};

// The case name.
std::string_view launchdDomainName(LaunchdDomain domain);

// By the folder the plist is in, after a leading "~" is expanded: the user's own
// LaunchAgents, the system's LaunchAgents or LaunchDaemons, or unknown (which takes in
// everything under /System/Library).
LaunchdDomain classifyLaunchdDomain(std::string_view plistPath);

struct LaunchdPlistInfo {
    // The plist's "Label", else its file name without extension.
    std::string label;
    std::string plistPath;
    // "Program", then the "ProgramArguments" entries that start with "/" or "~".
    std::vector<std::string> executableCandidates;
    bool runAtLoad = false;
    bool keepAlive = false;
    bool hasMachServices = false;
    LaunchdDomain domain = LaunchdDomain::unknown;
    // The program path is absolute (or "~") and nothing exists there.
    bool executableMissing = false;

    bool operator==(const LaunchdPlistInfo&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::LaunchdPlistInfo> {
    std::size_t operator()(const brivane::LaunchdPlistInfo& info) const noexcept;
};
