/*
 * Turns a bundle path and a plist name into the plist's full path and the plain daemon name other
 * code builds file names from.
 */
#include "platform/service/service_manager.h"

#include <cctype>

#include "platform/core/bundle.h"

namespace brivane::platform {

namespace {

constexpr std::string_view kPlistExtension = ".plist";

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

}  // namespace

std::string DaemonService::plistPath() const {
    return bundlePath + "/" + std::string(kBundleLaunchDaemonsFolder) + plistName;
}

std::string DaemonService::daemonName() const {
    if (!plistName.ends_with(kPlistExtension))
        return {};
    const std::string name = plistName.substr(0, plistName.size() - kPlistExtension.size());
    // A leading "-" is refused as well as a leading ".", since a command given the name could take
    // it for an option.
    if (name.empty() || !std::isalnum(static_cast<unsigned char>(name.front())))
        return {};
    // "/" is not among the accepted characters, so the name stays a single path component.
    for (const char c : name) {
        if (!isNameCharacter(c))
            return {};
    }
    return name;
}

std::string runningApplicationBundlePath() {
    return Bundle::main().resourcesPath();
}

}  // namespace brivane::platform
