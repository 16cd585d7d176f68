/*
 * Finds this user's processes whose application folder equals a given path, asks each of them to
 * quit, and counts those still there at the end. The process list comes from a callback that is
 * called afresh for each look, so no process state is carried from one poll to the next. The first
 * look decides whom to ask, and later looks only measure progress, so a copy started during the
 * wait is counted but not asked.
 */
#include "performance/scan/running_app_terminator.h"

#include <unistd.h>

#include <thread>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/core/trace.h"
#include "platform/fs/app_bundle_path.h"

namespace brivane {

namespace {

std::vector<platform::RunningProcess> matchingApplications(const std::string& bundlePath,
                                                           const RunningProcessSource& processes) {
    std::vector<platform::RunningProcess> matches;
    if (bundlePath.empty())
        return matches;
    std::vector<platform::RunningProcess> list;
    try {
        list = processes();
    } catch (...) {
        return matches;  // an unreadable process list shows nothing running
    }
    // getuid gives the real user ID, so a different effective ID does not change whose programs
    // count.
    const uid_t user = ::getuid();
    for (platform::RunningProcess& process : list) {
        // Only this user's programs count as its running applications.
        if (process.uid != user || !process.hasCommandLine)
            continue;
        if (applicationBundlePath(process.executablePath) == bundlePath)
            matches.push_back(std::move(process));
    }
    return matches;
}

}  // namespace

// "/Applications/A.app/Contents/MacOS/A" is cut at its last slash to
// "/Applications/A.app/Contents/MacOS", whose outermost bundle is "/Applications/A.app". A
// relative path gives none.
std::optional<std::string> applicationBundlePath(std::string_view executablePath) {
    if (executablePath.empty() || executablePath.front() != '/')
        return std::nullopt;
    const std::string path = platform::standardizePath(executablePath);
    // A folder that holds the executable, never the executable itself.
    return platform::outermostAppBundlePath(std::string_view(path).substr(0, path.rfind('/')));
}

int terminateRunningAppsAtPath(const std::string& bundlePath, double timeoutSeconds,
                               ExecutionMode mode, const RunningProcessSource& processes,
                               platform::ProcessSignals& signals,
                               std::chrono::milliseconds pollInterval) {
    // An empty path skips the URL conversion and stays empty, which matchingApplications answers
    // with no matches.
    const std::string target =
        bundlePath.empty() ? std::string() : platform::FileURL(bundlePath).path();
    auto matches = matchingApplications(target, processes);
    if (matches.empty()) {
        platform::emitTrace(
            platform::TraceLine("loginitem.terminate.skip").add("path", bundlePath));
        return 0;
    }
    if (mode == ExecutionMode::dryRun) {
        // They are still running, which is what the count says.
        platform::emitTrace(platform::TraceLine("loginitem.terminate.dry_run")
                                .add("count", matches.size())
                                .add("path", bundlePath));
        return static_cast<int>(matches.size());
    }
    platform::emitTrace(platform::TraceLine("loginitem.terminate.request")
                            .add("count", matches.size())
                            .add("path", bundlePath));
    for (const platform::RunningProcess& application : matches) {
        try {
            signals.requestQuit(application.pid, application.executablePath);
        } catch (...) {
            // One copy that cannot be asked does not stop the others; it is counted below.
        }
    }

    // NaN and anything not above 0 skip the wait.
    if (timeoutSeconds > 0) {
        const auto start = platform::monotonicNow();
        // Looking before sleeping lets copies that have already gone return 0 without a delay.
        // With a time-out of 0.25 s and a 100 ms interval, looks come at about 0, 100 and 200 ms,
        // and the loop ends near 300 ms.
        for (;;) {
            if (matchingApplications(target, processes).empty()) {
                platform::emitTrace(
                    platform::TraceLine("loginitem.terminate.ok").add("path", bundlePath));
                return 0;
            }
            std::this_thread::sleep_for(pollInterval);
            if (platform::secondsSince(start) >= timeoutSeconds)
                break;
        }
    }
    // One more look catches copies that quit during the last sleep; it is also the only look after
    // the requests when the wait is skipped.
    const auto remaining = matchingApplications(target, processes);
    platform::emitTrace(platform::TraceLine("loginitem.terminate.timeout")
                            .add("count", remaining.size())
                            .add("path", bundlePath));
    return static_cast<int>(remaining.size());
}

}  // namespace brivane
