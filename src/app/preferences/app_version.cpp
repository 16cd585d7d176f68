/*
 * Reads the two version strings from a property list and joins them for display. A bundle without
 * the file takes AppVersion's defaults.
 */
#include "app/preferences/app_version.h"

#include "platform/core/bundle.h"
#include "platform/plist/plist.h"

namespace brivane {

AppVersion appVersionFromInfoFile(const std::string& path) {
    AppVersion version;
    try {
        const platform::PlistValue info = platform::readPropertyListFile(path);
        if (auto text = info.stringForKey("CFBundleShortVersionString")) {
            version.shortVersion = *text;
        }
        // Looked up apart from the short version, so a file holding just one of the keys still
        // gives that one and leaves "?" for the other.
        if (auto text = info.stringForKey("CFBundleVersion")) {
            version.build = *text;
        }
    } catch (const std::exception&) {
        // Missing or unreadable: both stay unknown.
    }
    return version;
}

AppVersion mainBundleAppVersion() {
    if (const auto info = platform::Bundle::main().resourcePath("Info", "plist")) {
        return appVersionFromInfoFile(*info);
    }
    return {};
}

std::string appVersionText(const AppVersion& version) {
    return version.shortVersion + " (" + version.build + ")";
}

std::string appVersionText() {
    return appVersionText(mainBundleAppVersion());
}

}  // namespace brivane
