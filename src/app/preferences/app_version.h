// The running application's version as its bundle's information dictionary gives it:
// the short version and the build, each "?" when missing or not a text.
#pragma once

#include <string>

namespace brivane {

struct AppVersion {
    std::string shortVersion = "?";
    std::string build = "?";

    bool operator==(const AppVersion&) const = default;
};

// Read from Info.plist in the main bundle's resources.
AppVersion mainBundleAppVersion();
// An information dictionary file; an unreadable one gives "?" for both.
AppVersion appVersionFromInfoFile(const std::string& path);

// "1.4.2 (87)".
std::string appVersionText(const AppVersion& version);
std::string appVersionText();

}  // namespace brivane
