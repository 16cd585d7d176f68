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
// Writes to standard error, as "brivane start: STEP MS", how many milliseconds after the
// start each step of the start-up ended, the window's first paint last: what the start
// bench reads.
inline constexpr std::string_view kReportStartOption = "--brivane-report-start";

bool hasLaunchOption(const std::vector<std::string>& arguments, std::string_view option);

}  // namespace brivane
