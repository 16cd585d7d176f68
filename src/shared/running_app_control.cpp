/*
 * Matches processes to an application by the identifier in their bundle's property list, and from
 * then on knows each copy by its pid together with its standardised executable path. The blocking
 * waits in the base class are built only on the virtual calls, so they work with any
 * implementation of listing, requesting and checking. An instance is a snapshot: whether it has
 * ended is found by reading the path behind its pid again.
 */
#include "shared/running_app_control.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/core/file_url.h"
#include "platform/fs/app_bundle_path.h"
#include "platform/plist/plist.h"

extern char** environ;

namespace brivane {
namespace {

// A missing or unreadable property list, an absent key and an empty value all give nullopt, which
// compares unequal to every string, so such a bundle matches no identifier.
std::optional<std::string> bundleIdentifierOf(const std::string& bundlePath) {
    try {
        const platform::PlistValue info =
            platform::readPropertyListFile(bundlePath + "/Contents/Info.plist");
        auto id = info.stringForKey("CFBundleIdentifier");
        if (id && !id->empty())
            return *id;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

bool RunningAppControl::waitForTermination(const RunningAppInstance& instance,
                                           std::chrono::nanoseconds timeout,
                                           std::chrono::nanoseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The check comes before the deadline test, so even a zero timeout looks once. The sleep
        // is not shortened to fit: with 250 ms and an interval of 100 ms the checks fall near 0,
        // 100, 200 and 300 ms, and false comes after the last.
        if (isTerminated(instance))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

bool RunningAppControl::terminateGracefully(const std::string& bundleID,
                                            std::chrono::nanoseconds timeout) {
    bool allEnded = true;
    for (const auto& instance : instances(bundleID)) {
        requestQuit(instance);
        // The wait stands left of && so that one copy that stays open does not skip the wait for
        // the next. The timeout applies per copy: three stuck copies at 4 s block for about 12 s.
        allEnded = waitForTermination(instance, timeout) && allEnded;
    }
    return allEnded;
}

ProcRunningAppControl::ProcRunningAppControl(ProcessSource processes,
                                             platform::ProcessSignals& processSignals)
    : processes_(processes), signals_(processSignals) {}

ProcRunningAppControl& ProcRunningAppControl::shared() {
    static ProcRunningAppControl* const instance = new ProcRunningAppControl();
    return *instance;
}

std::vector<RunningAppInstance> ProcRunningAppControl::instances(const std::string& bundleID) {
    std::vector<RunningAppInstance> found;
    const uid_t user = ::getuid();
    for (const auto& process : processes_()) {
        if (process.uid != user || !process.hasCommandLine || process.executablePath.empty())
            continue;
        // This process may itself carry the identifier and must not be asked to quit.
        if (process.pid == ::getpid())
            continue;
        const std::string executable = platform::standardizePath(process.executablePath);
        const std::string folder = executable.substr(0, executable.rfind('/'));
        const auto bundle = platform::outermostAppBundlePath(folder);
        if (!bundle || bundleIdentifierOf(*bundle) != bundleID)
            continue;
        found.push_back({process.pid, executable, *bundle});
    }
    return found;
}

void ProcRunningAppControl::requestQuit(const RunningAppInstance& instance) {
    signals_.requestQuit(instance.pid, instance.executablePath);
}

bool ProcRunningAppControl::isTerminated(const RunningAppInstance& instance) {
    const std::string now = platform::processExecutablePath(instance.pid);
    // The pid alone is not enough, since the system may give it to another program; a different
    // path therefore counts as ended, as does an empty one.
    return now.empty() || platform::standardizePath(now) != instance.executablePath;
}

void ProcRunningAppControl::openInBackground(const RunningAppInstance& instance) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return;
    // A session of its own detaches the reopened application from this process's session and
    // terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string program = instance.executablePath;
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    const int failed = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (failed == 0) {
        // Reaped in the background so the reopened copy never lingers as a zombie.
        std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    }
}

}  // namespace brivane
