/*
 * Composes a one-line system description from os-release text and uname, and names the systems
 * used for releases. The no-argument overload gathers the inputs, and the three-argument one
 * parses and joins them without touching the system. Missing pieces become empty strings along the
 * way, and the joins leave out the separators around them.
 */
#include "platform/system/operating_system_version.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>
#include <map>

#include "platform/core/locations.h"

namespace brivane::platform {

namespace {

// os-release values are shell-like assignments, optionally quoted.
std::string unquoted(std::string_view value) {
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash is dropped and the character after it kept literally, so \" gives a plain
        // quote. One at the very end has nothing to escape and stays.
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        text += value[i];
    }
    return text;
}

std::map<std::string, std::string> osReleaseValues(std::string_view text) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a newline: npos is then cut to the text's size, and the step past
        // it ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (const std::size_t equals = line.find('=');
            equals != std::string_view::npos && !line.starts_with('#')) {
            // The split is at the first '=', so a value may hold more of them. A repeated key
            // keeps its last value.
            values[std::string(line.substr(0, equals))] = unquoted(line.substr(equals + 1));
        }
        start = end + 1;
    }
    return values;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
              : std::string();
}

}  // namespace

std::string operatingSystemVersionString(std::string_view osReleaseText,
                                         std::string_view kernelName,
                                         std::string_view kernelRelease) {
    const auto values = osReleaseValues(osReleaseText);
    std::string distribution;
    // An empty PRETTY_NAME counts as missing and falls back to NAME and VERSION.
    if (const auto pretty = values.find("PRETTY_NAME");
        pretty != values.end() && !pretty->second.empty()) {
        distribution = pretty->second;
    } else {
        if (const auto name = values.find("NAME"); name != values.end()) {
            distribution = name->second;
        }
        if (const auto version = values.find("VERSION");
            version != values.end() && !version->second.empty()) {
            // "Debian GNU/Linux" and "12 (bookworm)" join with a space; without a NAME the version
            // stands alone.
            distribution += (distribution.empty() ? "" : " ") + version->second;
        }
    }
    std::string kernel(kernelName);
    if (!kernelRelease.empty()) {
        kernel += (kernel.empty() ? "" : " ") + std::string(kernelRelease);
    }
    if (distribution.empty()) {
        return kernel;
    }
    return kernel.empty() ? distribution : distribution + ", " + kernel;
}

std::string operatingSystemVersionString() {
    std::string osRelease = readText(systemPath("/etc/os-release"));
    // readText gives an empty string for a file it cannot open as well as for an empty one, so
    // both cases lead to the second location.
    if (osRelease.empty()) {
        osRelease = readText(systemPath("/usr/lib/os-release"));
    }
    struct utsname names {};
    // Without kernel details the line is just the distribution, which may itself be empty.
    if (::uname(&names) != 0) {
        return operatingSystemVersionString(osRelease, "", "");
    }
    return operatingSystemVersionString(osRelease, names.sysname, names.release);
}

SystemRelease runningSystemRelease() {
    struct utsname names {};
    if (::uname(&names) != 0) {
        return {"linux", ""};
    }
    return {"linux", names.release};
}

SystemRelease applicationBundleSystemRelease() {
    return {"macos", "14.0"};
}

}  // namespace brivane::platform
