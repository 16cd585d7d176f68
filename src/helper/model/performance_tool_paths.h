// The system tools the performance features run or look for, each named once: the
// helper's command policy builds its command lines from them and the capability checks
// look for the same files. They are system locations as the system names them; whoever
// runs or looks at one takes it through platform::systemPath.
#pragma once

#include <string_view>

namespace brivane {

struct PerformanceToolPaths {
    PerformanceToolPaths() = delete;

    static constexpr std::string_view atsutil = "/usr/bin/atsutil";
    static constexpr std::string_view codesign = "/usr/bin/codesign";
    static constexpr std::string_view dscacheutil = "/usr/bin/dscacheutil";
    static constexpr std::string_view killall = "/usr/bin/killall";
    static constexpr std::string_view launchctl = "/bin/launchctl";
    static constexpr std::string_view mdutil = "/usr/bin/mdutil";
    static constexpr std::string_view osascript = "/usr/bin/osascript";
    static constexpr std::string_view periodic = "/usr/sbin/periodic";
    static constexpr std::string_view purge = "/usr/sbin/purge";
    static constexpr std::string_view sfltool = "/usr/bin/sfltool";
    static constexpr std::string_view tmutil = "/usr/bin/tmutil";
    // The tool that does nothing and succeeds: the helper's health check.
    static constexpr std::string_view trueTool = "/usr/bin/true";
};

}  // namespace brivane
