// The launch options read by the application's start-up, its router and its window. An
// option counts only when one argument equals it exactly: "--brivane-x=1" is not
// "--brivane-x".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane {

inline constexpr std::string_view kPerformanceSafetyValidationOption =
    "--brivane-performance-safety-validation";
inline constexpr std::string_view kUniversalBinaryValidationOption =
    "--brivane-universal-binary-validation";
inline constexpr std::string_view kJunkWalCrashSimulationOption = "--brivane-junk-wal-crashsim";
inline constexpr std::string_view kWebsiteScreenshotOption = "--brivane-website-screenshot";
inline constexpr std::string_view kWebsiteScreenshotClutterOption =
    "--brivane-website-screenshot-clutter";
inline constexpr std::string_view kHelperReregisterOption = "--brivane-helper-reregister";

bool hasLaunchOption(const std::vector<std::string>& arguments, std::string_view option);

}  // namespace brivane
