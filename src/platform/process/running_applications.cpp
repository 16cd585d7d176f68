/*
 * Builds the lists of processes and applications by walking the numeric folders of a /proc tree,
 * and lets a process-wide override stand in for both. One walk serves both lists: given a user, it
 * drops a process as soon as its command line or uid rules it out, and the remaining records are
 * then turned into named applications. A status or comm file that cannot be read drops its
 * process, and the walk goes on. The public queries look for an override first and read /proc only
 * without one. The override pointer is shared by all threads and guarded by one mutex.
 */
#include "platform/process/running_applications.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace brivane::platform {

// Not changed once it is installed as the override, so readers may use it without holding the
// mutex.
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

// Hands out a reference to the shared pointer itself, so a caller must hold overrideMutex() for as
// long as it uses the result.
std::shared_ptr<const ScopedRunningApplications::Snapshot>& currentOverride() {
    static std::shared_ptr<const ScopedRunningApplications::Snapshot> snapshot;
    return snapshot;
}

// Copies the pointer under the lock. The copy keeps the snapshot alive while the caller reads it,
// even if the override ends meanwhile on another thread.
std::shared_ptr<const ScopedRunningApplications::Snapshot> overrideSnapshot() {
    std::lock_guard lock(overrideMutex());
    return currentOverride();
}

// Accepts only a whole decimal number without a leading zero or sign: "42" gives 42, while "self",
// "042" and "42a" give nothing. A number too long for strtol comes back as LONG_MAX, which the
// upper bound refuses before the cast could cut it.
std::optional<pid_t> parsePid(const char* name) {
    if (name == nullptr || *name < '1' || *name > '9')
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    if (*end != '\0' || value <= 0 || value > 0x3fffffff)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

// A file of /proc, read with plain reads: a snapshot reads a few for every process.
std::optional<std::string> readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; that is neither the end of the
        // file nor a failure, so it is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ::close(fd);
            if (count < 0)
                return std::nullopt;
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

// Finds the "Uid:" line and takes its first number, the real user id: "Uid:\t1000\t1001" gives
// 1000. Nothing is returned when the line is absent or its first field is no valid number.
std::optional<uid_t> realUid(const std::string& status) {
    for (std::size_t start = 0; start < status.size();) {
        // A last line without a newline makes find return npos, which min turns into the end of
        // the text; start then passes the size and the loop ends.
        const std::size_t end = std::min(status.find('\n', start), status.size());
        const std::string_view line = std::string_view(status).substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("Uid:"))
            continue;
        // The first field after spaces or tabs, as a stream would read it.
        const std::string field(line.substr(4));
        const char* first = field.c_str();
        char* after = nullptr;
        // strtoll sets errno on overflow but leaves it alone on success, so an older value would
        // look like a failure.
        errno = 0;
        const long long uid = std::strtoll(first, &after, 10);
        if (after == first || errno != 0 || uid < 0)
            return std::nullopt;
        return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

}  // namespace

std::string processExecutablePath(const std::string& processFolder) {
    const std::string link = processFolder + "/exe";
    std::string buffer(4096, '\0');
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target without reporting it, so a completely filled buffer counts as a
    // failure rather than as a path that may be incomplete.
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

std::string currentProcessExecutablePath() {
    return processExecutablePath("/proc/self");
}

namespace {

// The processes below `procRoot`; with `applicationsOf`, only that user's with a command
// line, the others left once their status is read, as no application can be among them.
std::vector<RunningProcess> readProcesses(const std::string& procRoot,
                                          const std::optional<uid_t>& applicationsOf) {
    std::vector<RunningProcess> result;
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(procRoot.c_str()));
    if (!dir)
        return result;
    while (const dirent* entry = readdir(dir.get())) {
        const auto pid = parsePid(entry->d_name);
        if (!pid)
            continue;
        const std::string base = procRoot + "/" + entry->d_name;
        // The command line first when looking for applications: the kernel's threads have
        // none, and are most of the table, and their status costs more to make.
        std::optional<std::string> cmdline;
        if (applicationsOf) {
            cmdline = readSmallFile(base + "/cmdline");
            if (!cmdline || cmdline->empty())
                continue;
        }
        const auto status = readSmallFile(base + "/status");
        if (!status)
            continue;  // ended while we looked
        const auto uid = realUid(*status);
        if (!uid || (applicationsOf && *uid != *applicationsOf))
            continue;
        if (!applicationsOf)
            cmdline = readSmallFile(base + "/cmdline");
        // An unreadable command line counts as an empty one: the process stays in the full list
        // but cannot become an application.
        const bool hasCommandLine = cmdline && !cmdline->empty();
        const auto comm = readSmallFile(base + "/comm");
        if (!comm)
            continue;
        RunningProcess process;
        process.pid = *pid;
        process.uid = *uid;
        process.shortName = *comm;
        while (!process.shortName.empty() && process.shortName.back() == '\n')
            process.shortName.pop_back();
        process.executablePath = processExecutablePath(base);
        process.hasCommandLine = hasCommandLine;
        result.push_back(std::move(process));
    }
    // readdir promises no order, so the ascending pids callers rely on come from this sort.
    std::sort(result.begin(), result.end(),
              [](const RunningProcess& a, const RunningProcess& b) { return a.pid < b.pid; });
    return result;
}

}  // namespace

std::vector<RunningProcess> readRunningProcesses(const std::string& procRoot) {
    return readProcesses(procRoot, std::nullopt);
}

std::vector<RunningApplication> readRunningApplications(const std::string& procRoot, uid_t user) {
    return applicationsFromProcesses(readProcesses(procRoot, user), user);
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
        // "/usr/bin/foo" becomes "foo". An empty path has no slash and stays empty, which leads to
        // the short name below.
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
    // The pointer decides, not the contents: an override with an empty list answers with that
    // empty list and does not fall through to /proc.
    if (const auto snapshot = overrideSnapshot())
        return snapshot->applications;
    return readRunningApplications("/proc", getuid());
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
    // Saving the old override and setting the new one happen under one lock. Each object puts back
    // what it found, so nested overrides must end in the reverse order of their creation; the
    // outermost usually puts back null, which brings /proc back.
    previous_ = currentOverride();
    currentOverride() = std::move(snapshot);
}

ScopedRunningApplications::~ScopedRunningApplications() {
    std::lock_guard lock(overrideMutex());
    currentOverride() = previous_;
}

}  // namespace brivane::platform
