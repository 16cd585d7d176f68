/*
 * Finds the running processes of an app by where their executables lie and ends them, politely
 * first and by force if asked. `BundleProcessSource::list` yields pinned instances, and
 * `ProcessTerminator` signals each one and polls until it ends or its time is up. The forced path
 * lists again after the polite round and once more at the end, so its verdict rests on what runs
 * then. The calls block while they wait.
 */
#include "applications/uninstall/process_terminator.h"

#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/process/pinned_process.h"
#include "platform/process/running_applications.h"

namespace brivane {

namespace {

class PinnedInstance final : public RunningInstance {
  public:
    // Owns the pin, so signals and the exit check go to the process that was pinned, not to a bare
    // pid.
    explicit PinnedInstance(platform::PinnedProcess process) : process_(std::move(process)) {}
    void terminate() override { process_.sendSignal(SIGTERM); }
    void forceTerminate() override { process_.sendSignal(SIGKILL); }
    bool isTerminated() const override { return process_.hasExited(); }

  private:
    platform::PinnedProcess process_;
};

std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(value));
}

}  // namespace

// The bundle ID is ignored; a process belongs to the app when its executable is at or below the
// bundle's path.
RunningInstances BundleProcessSource::list(const std::string&, const std::string& bundlePath) {
    RunningInstances instances;
    if (bundlePath.empty())
        return instances;
    const std::string written = platform::standardizePath(bundlePath);
    const std::string resolved = platform::FileURL(written).resolvingSymlinksInPath().path();
    // Everything lies below "/", so such a path would select each of the user's processes.
    if (written == "/" || resolved == "/")
        return instances;
    // Tests the path as written and with links resolved, since an executable may be reported under
    // either.
    const auto insideBundle = [&](const std::string& executable) {
        return platform::isPathAtOrBelow(executable, written) ||
               platform::isPathAtOrBelow(executable, resolved);
    };
    const uid_t user = ::getuid();
    for (const platform::RunningProcess& process : platform::readRunningProcesses(procRoot_)) {
        if (process.uid != user || !process.hasCommandLine || !insideBundle(process.executablePath))
            continue;
        // The predicate is passed on because the pid may have gone to another process since the
        // listing.
        auto pinned = platform::PinnedProcess::pin(process.pid, insideBundle);
        if (pinned)
            instances.push_back(std::make_shared<PinnedInstance>(std::move(*pinned)));
    }
    return instances;
}

// The deadline comes from the clock, not from counting sleeps. The check after the loop catches an
// exit during the last sleep, and gives a timeout of 0 one look.
bool ProcessTerminator::waitForTermination(const RunningInstance& instance, double timeout) const {
    const platform::MonotonicTime deadline = platform::monotonicNow() + seconds(timeout);
    while (platform::monotonicNow() < deadline) {
        if (instance.isTerminated())
            return true;
        if (sleep)
            sleep(kPollInterval);
        else
            std::this_thread::sleep_for(kPollInterval);
    }
    return instance.isTerminated();
}

// Instances are asked and awaited one by one, each with its own timeout: three that ignore the
// request take three times `gracefulTimeout`.
ProcessTerminator::Outcome ProcessTerminator::terminate(const std::string& bundleID,
                                                        const std::string& bundlePath) const {
    const RunningInstances first = source->list(bundleID, bundlePath);
    if (first.empty())
        return Outcome::notRunning;
    bool allEnded = true;
    for (const auto& instance : first) {
        instance->terminate();
        if (!waitForTermination(*instance, gracefulTimeout))
            allEnded = false;
    }
    if (allEnded)
        return Outcome::quitGracefully;
    // A new listing drops those that ended late and picks up those started meanwhile.
    for (const auto& instance : source->list(bundleID, bundlePath)) {
        instance->forceTerminate();
        waitForTermination(*instance, forceTimeout);
    }
    return source->list(bundleID, bundlePath).empty() ? Outcome::quitForcefully
                                                      : Outcome::stillRunning;
}

// Never forces: one instance that outlasts its wait makes the result `stillRunning`.
ProcessTerminator::Outcome ProcessTerminator::terminateGracefully(
    const std::string& bundleID, const std::string& bundlePath) const {
    const RunningInstances instances = source->list(bundleID, bundlePath);
    if (instances.empty())
        return Outcome::notRunning;
    bool allEnded = true;
    for (const auto& instance : instances) {
        instance->terminate();
        if (!waitForTermination(*instance, gracefulTimeout))
            allEnded = false;
    }
    return allEnded ? Outcome::quitGracefully : Outcome::stillRunning;
}

std::string_view rawValue(ProcessTerminator::Outcome outcome) {
    switch (outcome) {
        case ProcessTerminator::Outcome::notRunning:
            return "notRunning";
        case ProcessTerminator::Outcome::quitGracefully:
            return "quitGracefully";
        case ProcessTerminator::Outcome::quitForcefully:
            return "quitForcefully";
        case ProcessTerminator::Outcome::stillRunning:
            return "stillRunning";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

}  // namespace brivane
