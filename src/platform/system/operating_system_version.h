// The running operating system's version as one line for people, the way the system
// names itself: the distribution's name (from os-release) and the kernel release, e.g.
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64".
#pragma once

#include <string>
#include <string_view>

namespace brivane::platform {

std::string operatingSystemVersionString();

// A system as update feeds name one: its name in lower case and its version.
struct SystemRelease {
    std::string name;
    std::string version;
    bool operator==(const SystemRelease&) const = default;
};

// The system this program runs on: "linux" and the kernel's release ("6.1.0-18-amd64").
SystemRelease runningSystemRelease();

// The system the application bundles found here are built for: "macos". No macOS runs
// here to ask its version, so it is the oldest the product is for, 14.0.
SystemRelease applicationBundleSystemRelease();

// The line built from an os-release text (its PRETTY_NAME, else NAME and VERSION) and
// the kernel's name and release; either part may be empty.
std::string operatingSystemVersionString(std::string_view osReleaseText,
                                         std::string_view kernelName,
                                         std::string_view kernelRelease);

}  // namespace brivane::platform
