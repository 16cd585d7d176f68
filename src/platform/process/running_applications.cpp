#include "platform/process/running_applications.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

namespace brivane::platform {

struct ScopedRunningApplications::Snapshot {
    std::vector<RunningApplication> applications;
    std::vector<RunningProcess> processes;
};

namespace {

struct FolderCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const ScopedRunningApplications::Snapshot>& currentOverride() {
    static std::shared_ptr<const ScopedRunningApplications::Snapshot> snapshot;
    return snapshot;
}

std::shared_ptr<const ScopedRunningApplications::Snapshot> overrideSnapshot() {
    std::lock_guard lock(overrideMutex());
    return currentOverride();
}

std::optional<pid_t> parsePid(const char* name) {
    if (name == nullptr || *name < '1' || *name > '9')
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    if (*end != '\0' || value <= 0 || value > 0x3fffffff)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<uid_t> realUid(const std::string& status) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Uid:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(4));
        long long uid = -1;
        if (fields >> uid && uid >= 0)
            return static_cast<uid_t>(uid);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string processExecutablePath(const std::string& processFolder) {
    const std::string link = processFolder + "/exe";
    std::string buffer(4096, '\0');
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(length));
    // The kernel marks a replaced or removed executable this way.
    constexpr std::string_view kDeleted = " (deleted)";
    if (buffer.size() > kDeleted.size() &&
        buffer.compare(buffer.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        buffer.resize(buffer.size() - kDeleted.size());
    }
    return buffer;
}

std::string processExecutablePath(pid_t pid) {
    return processExecutablePath("/proc/" + std::to_string(pid));
}

std::string currentProcessExecutablePath() { return processExecutablePath("/proc/self"); }

std::vector<RunningProcess> readRunningProcesses(const std::string& procRoot) {
    std::vector<RunningProcess> result;
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(procRoot.c_str()));
    if (!dir)
        return result;
    while (const dirent* entry = readdir(dir.get())) {
        const auto pid = parsePid(entry->d_name);
        if (!pid)
            continue;
        const std::string base = procRoot + "/" + entry->d_name;
        const auto status = readSmallFile(base + "/status");
        const auto comm = readSmallFile(base + "/comm");
        if (!status || !comm)
            continue;  // ended while we looked
        const auto uid = realUid(*status);
        if (!uid)
            continue;
        RunningProcess process;
        process.pid = *pid;
        process.uid = *uid;
        process.shortName = *comm;
        while (!process.shortName.empty() && process.shortName.back() == '\n')
            process.shortName.pop_back();
        process.executablePath = processExecutablePath(base);
        const auto cmdline = readSmallFile(base + "/cmdline");
        process.hasCommandLine = cmdline && !cmdline->empty();
        result.push_back(std::move(process));
    }
    std::sort(result.begin(), result.end(),
              [](const RunningProcess& a, const RunningProcess& b) { return a.pid < b.pid; });
    return result;
}

std::vector<RunningApplication> applicationsFromProcesses(const std::vector<RunningProcess>& list,
                                                          uid_t user) {
    std::vector<RunningApplication> result;
    for (const RunningProcess& process : list) {
        if (process.uid != user || !process.hasCommandLine)
            continue;
        RunningApplication application;
        application.pid = process.pid;
        application.processName = process.shortName;
        std::string name = process.executablePath;
        if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
            name = name.substr(slash + 1);
        if (name.empty())
            name = process.shortName;
        if (!name.empty())
            application.localizedName = name;
        result.push_back(std::move(application));
    }
    return result;
}

std::vector<RunningApplication> runningApplications() {
    if (const auto snapshot = overrideSnapshot())
        return snapshot->applications;
    return applicationsFromProcesses(readRunningProcesses(), getuid());
}

std::vector<RunningProcess> runningProcesses() {
    if (const auto snapshot = overrideSnapshot())
        return snapshot->processes;
    return readRunningProcesses();
}

ScopedRunningApplications::ScopedRunningApplications(std::vector<RunningApplication> applications,
                                                     std::vector<RunningProcess> processes) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->applications = std::move(applications);
    snapshot->processes = std::move(processes);
    std::lock_guard lock(overrideMutex());
    previous_ = currentOverride();
    currentOverride() = std::move(snapshot);
}

ScopedRunningApplications::~ScopedRunningApplications() {
    std::lock_guard lock(overrideMutex());
    currentOverride() = previous_;
}

}  // namespace brivane::platform
