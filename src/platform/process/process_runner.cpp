#include "platform/process/process_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/core/errno_text.h"
#include "platform/core/unique_fd.h"

namespace brivane::platform {

namespace {

// The runner keeps its own steady clock: a test that replaces the platform clocks
// must not be able to stop a real child's deadline from ever arriving.
using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(20);
// After SIGKILL a child ends at once unless it is stuck in the kernel; past this wait
// it is left to a reaper thread so the caller is never held forever.
constexpr auto kKillWait = std::chrono::seconds(2);
constexpr std::size_t kReadChunk = 64 * 1024;
// Reads per stream per turn, so a child that writes without pause cannot keep the
// loop from looking at its deadline.
constexpr int kReadsPerTurn = 16;
constexpr const char* kNullDevice = "/dev/null";

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Keeps a descriptor clear of 0, 1 and 2, which the child's own streams take: with the
// parent's standard streams closed a new pipe could land there and be overwritten.
int moveAboveStandardStreams(int fd) {
    if (fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

// Both ends close-on-exec, so a child another thread starts meanwhile inherits neither;
// the end this process keeps is non-blocking for the poll loop.
int makePipe(Pipe& pipe, bool parentReads) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    const int readEnd = moveAboveStandardStreams(fds[0]);
    const int readError = errno;
    const int writeEnd = moveAboveStandardStreams(fds[1]);
    const int writeError = errno;
    pipe.read = UniqueFd(readEnd);
    pipe.write = UniqueFd(writeEnd);
    if (readEnd < 0)
        return readError;
    if (writeEnd < 0)
        return writeError;
    const int parentEnd = parentReads ? readEnd : writeEnd;
    const int flags = ::fcntl(parentEnd, F_GETFL);
    if (flags < 0 || ::fcntl(parentEnd, F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;
    return 0;
}

// Writing to a pipe whose reader is gone raises SIGPIPE, which by default ends this
// whole process. Blocking it in this thread only leaves the process's dispositions
// alone; a SIGPIPE this write raised is taken off the thread before unblocking.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeSignal;
    sigset_t previousMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !wasPending) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = error;
    return written;
}

// One captured stream: what fits under the limit is kept, the rest read and dropped.
struct Capture {
    UniqueFd fd;
    std::string data;
    bool truncated = false;
    std::size_t limit = 0;

    void append(const char* bytes, std::size_t count) {
        const std::size_t room = limit > data.size() ? limit - data.size() : 0;
        if (count > room)
            truncated = true;
        data.append(bytes, std::min(count, room));
    }

    void drain(char* buffer) {
        for (int turn = 0; turn < kReadsPerTurn && fd.valid(); ++turn) {
            const ssize_t count = ::read(fd.get(), buffer, kReadChunk);
            if (count > 0) {
                append(buffer, static_cast<std::size_t>(count));
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                fd.reset();  // end of stream, or an error that will not clear
            }
        }
    }
};

// --- What a command leaves behind ---------------------------------------------------

// A process as /proc tells it. The start time (in clock ticks since boot) tells a
// process from a later one that got the same pid.
struct ProcessStatus {
    pid_t pgid = 0;
    unsigned long long start = 0;
};
using ProcessKey = std::pair<pid_t, unsigned long long>;

std::optional<ProcessStatus> readProcessStatus(pid_t pid) {
    const UniqueFd fd(
        ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    char buffer[1024];
    ssize_t size = 0;
    do {
        size = ::read(fd.get(), buffer, sizeof buffer - 1);
    } while (size < 0 && errno == EINTR);
    if (size <= 0)
        return std::nullopt;
    buffer[size] = '\0';
    // "pid (name) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime priority nice threads itrealvalue starttime ..."; the
    // name may hold spaces and parentheses, so the fields start after the last ')'.
    char* fields = std::strrchr(buffer, ')');
    if (fields == nullptr || fields[1] != ' ' || fields[2] == '\0')
        return std::nullopt;
    ProcessStatus status;
    char* cursor = fields + 3;  // past the state
    for (int field = 4; field <= 22; ++field) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(cursor, &end, 10);
        if (end == cursor)
            return std::nullopt;
        if (field == 5)
            status.pgid = static_cast<pid_t>(value);
        if (field == 22)
            status.start = value;
        cursor = end;
    }
    return status;
}

// The children of every thread of `pid`.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr)
        return children;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const UniqueFd fd(
            ::open((tasks + "/" + entry->d_name + "/children").c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            continue;
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t size = ::read(fd.get(), buffer, sizeof buffer);
            if (size < 0 && errno == EINTR)
                continue;
            if (size <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(size));
        }
        const char* cursor = text.c_str();
        for (;;) {
            char* end = nullptr;
            const long value = std::strtol(cursor, &end, 10);
            if (end == cursor)
                break;
            if (value > 0)
                children.push_back(static_cast<pid_t>(value));
            cursor = end;
        }
    }
    ::closedir(folder);
    return children;
}

// A tree walked below `pid`, bounded so a fork storm cannot hold the walker.
constexpr std::size_t kMaxTrackedDescendants = 512;

void addDescendants(pid_t pid, std::set<ProcessKey>& into) {
    std::vector<pid_t> pending = childrenOf(pid);
    while (!pending.empty() && into.size() < kMaxTrackedDescendants) {
        const pid_t next = pending.back();
        pending.pop_back();
        const auto status = readProcessStatus(next);
        if (!status || !into.insert({next, status->start}).second)
            continue;
        const auto grandchildren = childrenOf(next);
        pending.insert(pending.end(), grandchildren.begin(), grandchildren.end());
    }
}

// The process-wide record of runs and orphans, used once the process is a child
// subreaper. Every look at the orphans happens under its lock, and so does every spawn,
// so a child that was just started is never mistaken for one.
class LeftoverRecord {
  public:
    static LeftoverRecord& shared() {
        // Never destroyed: a run may still end on another thread while the process exits.
        static LeftoverRecord* const record = new LeftoverRecord();
        return *record;
    }

    void enable() { enabled_.store(true); }
    bool enabled() const { return enabled_.load(); }

    // Starts a run: `spawn` returns the new child's pid, or a negative value.
    template <class Spawn>
    pid_t startRun(bool keepsLeftovers, std::uint64_t& id, Spawn&& spawn) {
        if (!enabled())
            return spawn();
        std::lock_guard lock(mutex_);
        // Orphans already here cannot be this run's.
        scanLocked();
        const pid_t pid = spawn();
        if (pid <= 0)
            return pid;
        id = nextId_++;
        ++leaders_[pid];
        const auto status = readProcessStatus(pid);
        runs_[id] = Run{pid, status ? status->start : 0, keepsLeftovers, {}};
        return pid;
    }

    // Remembers the descendants the run's child has now.
    void observe(std::uint64_t id, pid_t leader) {
        if (id == 0)
            return;
        std::set<ProcessKey> seen;
        addDescendants(leader, seen);
        if (seen.empty())
            return;
        std::lock_guard lock(mutex_);
        if (const auto run = runs_.find(id); run != runs_.end()) {
            for (const auto& key : seen) {
                if (run->second.descendants.size() >= kMaxTrackedDescendants)
                    break;
                run->second.descendants.insert(key);
            }
        }
    }

    // After the run's child ended (before it is reaped): ends the orphans it leaves and
    // waits a little for them to go.
    void endRun(std::uint64_t id, std::chrono::milliseconds patience) {
        if (id == 0)
            return;
        bool keeps = false;
        {
            std::lock_guard lock(mutex_);
            // Seen while the run still counts, an orphan of its group is known as its own.
            scanLocked();
            const auto run = runs_.find(id);
            if (run == runs_.end())
                return;
            keeps = run->second.keepsLeftovers;
            if (!keeps) {
                for (const auto& key : run->second.descendants) {
                    if (doomed_.size() < kMaxTrackedDescendants)
                        doomed_.insert(key);
                }
            }
            runs_.erase(run);
            scanLocked();
        }
        if (keeps)
            return;
        const auto until = Clock::now() + patience;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                scanLocked();
                const bool ending =
                    std::any_of(orphans_.begin(), orphans_.end(),
                                [](const auto& entry) { return entry.second.signalled; });
                if (!ending || Clock::now() >= until)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void leaderReaped(pid_t pid) {
        if (!enabled())
            return;
        std::lock_guard lock(mutex_);
        if (const auto leader = leaders_.find(pid);
            leader != leaders_.end() && --leader->second <= 0)
            leaders_.erase(leader);
    }

  private:
    struct Run {
        pid_t leader = 0;
        unsigned long long start = 0;
        bool keepsLeftovers = false;
        std::set<ProcessKey> descendants;
    };
    struct Orphan {
        std::set<std::uint64_t> candidates;  // the runs that may have left it
        bool exempt = false;                 // one of them keeps what it leaves
        bool signalled = false;
    };

    // Finds the orphans that came, reaps those that ended and kills those whose runs
    // have all ended.
    void scanLocked() {
        for (const pid_t pid : childrenOf(::getpid())) {
            if (leaders_.count(pid) != 0 || orphans_.count(pid) != 0)
                continue;
            const auto status = readProcessStatus(pid);
            if (!status || status->pgid == ownGroup_)
                continue;  // started here directly, not left by a command
            orphans_[pid] = attributeLocked(pid, *status);
        }
        for (auto entry = orphans_.begin(); entry != orphans_.end();) {
            const pid_t pid = entry->first;
            int wait = 0;
            const pid_t reaped = ::waitpid(pid, &wait, WNOHANG);
            if (reaped == pid || (reaped < 0 && errno == ECHILD)) {
                entry = orphans_.erase(entry);
                continue;
            }
            Orphan& orphan = entry->second;
            if (!orphan.signalled && !orphan.exempt &&
                std::none_of(orphan.candidates.begin(), orphan.candidates.end(),
                             [&](std::uint64_t id) { return runs_.count(id) != 0; })) {
                endOrphanLocked(pid, orphan);
            }
            ++entry;
        }
        // What is gone needs no remembering.
        for (auto key = doomed_.begin(); key != doomed_.end();) {
            const auto status = readProcessStatus(key->first);
            key = status && status->start == key->second ? std::next(key) : doomed_.erase(key);
        }
    }

    Orphan attributeLocked(pid_t pid, const ProcessStatus& status) {
        Orphan orphan;
        const ProcessKey key{pid, status.start};
        if (doomed_.count(key) != 0)
            return orphan;  // a finished run's: no candidates left
        for (const auto& [id, run] : runs_) {
            if (run.descendants.count(key) != 0 || status.pgid == run.leader) {
                orphan.candidates = {id};
                orphan.exempt = run.keepsLeftovers;
                return orphan;
            }
        }
        // Any run that started no later than it could have left it.
        for (const auto& [id, run] : runs_) {
            if (run.start <= status.start) {
                orphan.candidates.insert(id);
                orphan.exempt = orphan.exempt || run.keepsLeftovers;
            }
        }
        return orphan;
    }

    // Kills the orphan and its own group; its descendants are remembered as doomed so
    // that they are ended too when their parent's death hands them here.
    void endOrphanLocked(pid_t pid, Orphan& orphan) {
        std::set<ProcessKey> below;
        addDescendants(pid, below);
        for (const auto& key : below) {
            if (doomed_.size() < kMaxTrackedDescendants)
                doomed_.insert(key);
        }
        // Unreaped, the orphan holds its pid and group id, so neither reaches a stranger.
        if (const auto status = readProcessStatus(pid); status && status->pgid == pid)
            ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        orphan.signalled = true;
    }

    std::atomic<bool> enabled_{false};
    std::mutex mutex_;
    const pid_t ownGroup_ = ::getpgrp();
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Run> runs_;
    std::map<pid_t, int> leaders_;  // children the runner started and has not reaped
    std::map<pid_t, Orphan> orphans_;
    std::set<ProcessKey> doomed_;  // descendants of finished runs, not yet orphans
};

// The spawned child. Until it is reaped its pid cannot be reused, so signalling its
// process group cannot reach a stranger; the destructor kills and reaps whatever is
// left if the run ends early through an exception.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (!reserved_)
            return;
        signalGroup(SIGKILL);
        reap();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Whether the child has ended, without reaping it.
    bool poll() {
        if (ended_)
            return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR)
                return false;
            // Reaped elsewhere (SIGCHLD ignored, or a waitpid(-1) in another thread):
            // the status is lost and the pid is no longer ours to signal.
            ended_ = true;
            reserved_ = false;
            LeftoverRecord::shared().leaderReaped(pid_);
            return true;
        }
        if (info.si_pid == 0)
            return false;
        ended_ = true;
        if (info.si_code == CLD_EXITED) {
            exitStatus_ = info.si_status;
            signal_ = 0;
        } else {
            exitStatus_ = -1;
            signal_ = info.si_status;
        }
        return true;
    }

    void signalGroup(int signal) const {
        if (!reserved_)
            return;
        // A child that moved to a group of its own is still reached directly.
        if (::kill(-pid_, signal) != 0 && errno == ESRCH)
            ::kill(pid_, signal);
    }

    void reap() {
        if (!reserved_)
            return;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reserved_ = false;
        LeftoverRecord::shared().leaderReaped(pid_);
    }

    // For a child that did not end even after SIGKILL.
    void leaveToReaper() {
        if (!reserved_)
            return;
        reserved_ = false;
        try {
            std::thread([pid = pid_] {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                LeftoverRecord::shared().leaderReaped(pid);
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the child stays a zombie rather than block the caller.
        }
    }

    bool ended() const { return ended_; }
    pid_t pid() const { return pid_; }
    int exitStatus() const { return exitStatus_; }
    int signal() const { return signal_; }

  private:
    pid_t pid_;
    bool reserved_ = true;
    bool ended_ = false;
    int exitStatus_ = -1;
    int signal_ = -1;
};

ProcessResult launchFailure(int error, std::string text = {}) {
    ProcessResult result;
    result.outcome = ProcessOutcome::launchFailed;
    result.launchErrorNumber = error;
    result.launchError = text.empty() ? errnoText(error) : std::move(text);
    return result;
}

bool hasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// The request's own faults, found before anything is started.
std::optional<ProcessResult> checkRequest(const ProcessRequest& request) {
    if (request.executable.empty() || request.executable.front() != '/') {
        return launchFailure(EINVAL, "The executable path is not absolute");
    }
    bool nul = hasNul(request.executable) || (request.argv0 && hasNul(*request.argv0)) ||
               (request.workingDirectory && hasNul(*request.workingDirectory));
    for (const auto& argument : request.arguments)
        nul = nul || hasNul(argument);
    for (const auto& entry : request.environment) {
        nul = nul || hasNul(entry);
        if (entry.find('=') == std::string::npos || entry.front() == '=') {
            return launchFailure(EINVAL, "An environment entry is not KEY=value: " + entry);
        }
    }
    if (nul)
        return launchFailure(EINVAL, "An argument contains a NUL byte");
    return std::nullopt;
}

class SpawnSetup {
  public:
    SpawnSetup() {
        actionsError_ = posix_spawn_file_actions_init(&actions_);
        attributesError_ = posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        if (actionsError_ == 0)
            posix_spawn_file_actions_destroy(&actions_);
        if (attributesError_ == 0)
            posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int initError() const { return actionsError_ != 0 ? actionsError_ : attributesError_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    int actionsError_ = 0;
    int attributesError_ = 0;
};

// The child gets a process group of its own (so the whole tree can be stopped), an
// empty signal mask and default dispositions: an ignored SIGPIPE or SIGTERM here must
// not carry over into it.
int configureAttributes(posix_spawnattr_t* attributes) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (int error = posix_spawnattr_setflags(attributes, flags))
        return error;
    if (int error = posix_spawnattr_setpgroup(attributes, 0))
        return error;
    if (int error = posix_spawnattr_setsigmask(attributes, &none))
        return error;
    return posix_spawnattr_setsigdefault(attributes, &all);
}

int connectStream(posix_spawn_file_actions_t* actions, int target, const Pipe* pipe,
                  bool childReads) {
    if (pipe == nullptr) {
        return posix_spawn_file_actions_addopen(actions, target, kNullDevice,
                                                childReads ? O_RDONLY : O_WRONLY, 0);
    }
    return posix_spawn_file_actions_adddup2(
        actions, childReads ? pipe->read.get() : pipe->write.get(), target);
}

std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::vector<std::string> minimalEnvironment() {
    return {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C"};
}

PosixProcessRunner::PosixProcessRunner(TimeSource now)
    : now_(now ? std::move(now) : [] { return Clock::now(); }) {}

ProcessResult PosixProcessRunner::run(const ProcessRequest& request) {
    const auto start = now_();
    if (auto invalid = checkRequest(request))
        return std::move(*invalid);

    Pipe input;
    Pipe output;
    Pipe error;
    const bool feedsInput = request.standardInput.has_value();
    if (feedsInput) {
        if (int failure = makePipe(input, false))
            return launchFailure(failure);
    }
    if (request.captureStandardOutput) {
        if (int failure = makePipe(output, true))
            return launchFailure(failure);
    }
    if (request.captureStandardError) {
        if (int failure = makePipe(error, true))
            return launchFailure(failure);
    }

    SpawnSetup setup;
    if (int failure = setup.initError())
        return launchFailure(failure);
    auto* actions = setup.actions();
    int failure = configureAttributes(setup.attributes());
    if (failure == 0)
        failure = connectStream(actions, 0, feedsInput ? &input : nullptr, true);
    if (failure == 0) {
        failure =
            connectStream(actions, 1, request.captureStandardOutput ? &output : nullptr, false);
    }
    if (failure == 0) {
        failure = connectStream(actions, 2, request.captureStandardError ? &error : nullptr, false);
    }
    if (failure == 0 && request.workingDirectory) {
        failure = posix_spawn_file_actions_addchdir_np(actions, request.workingDirectory->c_str());
    }
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Descriptors another thread opened without close-on-exec stay out of the child.
    if (failure == 0)
        failure = posix_spawn_file_actions_addclosefrom_np(actions, 3);
#endif
    if (failure != 0)
        return launchFailure(failure);

    std::vector<std::string> argv;
    argv.reserve(request.arguments.size() + 1);
    argv.push_back(request.argv0.value_or(request.executable));
    argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> environment = request.environment;
    auto argvPointers = nullTerminated(argv);
    auto environmentPointers = nullTerminated(environment);

    LeftoverRecord& record = LeftoverRecord::shared();
    std::uint64_t runId = 0;
    const pid_t pid = record.startRun(!request.endLeftovers, runId, [&] {
        pid_t spawned = -1;
        failure = posix_spawn(&spawned, request.executable.c_str(), actions, setup.attributes(),
                              argvPointers.data(), environmentPointers.data());
        return failure == 0 ? spawned : -1;
    });
    if (pid <= 0)
        return launchFailure(failure);
    Child child(pid);
    // Whatever way the run ends, the record lets go of it.
    bool leftoversEnded = false;
    const auto endLeftovers = [&] {
        if (leftoversEnded)
            return;
        leftoversEnded = true;
        if (request.endLeftovers)
            child.signalGroup(SIGKILL);
        record.endRun(runId, kKillWait);
    };
    struct RunEnd {
        const std::function<void()> end;
        ~RunEnd() { end(); }
    } const runEnd{endLeftovers};

    // The child's ends now live in the child; holding them here would keep the pipes
    // from ever reaching end of stream.
    input.read.reset();
    output.write.reset();
    error.write.reset();

    Capture out{std::move(output.read), {}, false, request.outputLimit};
    Capture err{std::move(error.read), {}, false, request.outputLimit};
    UniqueFd in = std::move(input.write);
    const std::string_view inputBytes =
        feedsInput ? std::string_view(*request.standardInput) : std::string_view();
    std::size_t inputOffset = 0;
    if (inputBytes.empty())
        in.reset();

    const auto deadline = start + request.timeout;
    std::optional<ProcessOutcome> stopReason;
    Clock::time_point endedAt{};
    Clock::time_point terminatedAt{};
    Clock::time_point killedAt{};
    bool killSent = false;
    bool abandoned = false;
    std::string buffer(kReadChunk, '\0');

    for (;;) {
        const auto now = now_();
        if (!child.ended() && child.poll()) {
            // Ended before the pipes are drained: a leftover holding one open is gone.
            endLeftovers();
            endedAt = now_();
            in.reset();
        } else if (!child.ended()) {
            record.observe(runId, child.pid());
        }
        if (child.ended()) {
            if (!out.fd.valid() && !err.fd.valid())
                break;
            if (now >= endedAt + request.drainLimit)
                break;
        } else if (!stopReason) {
            bool cancelled = false;
            if (now < deadline && request.isCancelled) {
                try {
                    cancelled = request.isCancelled();
                } catch (...) {
                    cancelled = true;  // a failing predicate must not leave the child running
                }
            }
            if (now >= deadline || cancelled) {
                stopReason = cancelled ? ProcessOutcome::cancelled : ProcessOutcome::timedOut;
                child.signalGroup(SIGTERM);
                terminatedAt = now;
            }
        } else if (!killSent) {
            if (now >= terminatedAt + request.terminationGrace) {
                child.signalGroup(SIGKILL);
                killSent = true;
                killedAt = now;
            }
        } else if (now >= killedAt + kKillWait) {
            abandoned = true;
            break;
        }

        pollfd fds[3];
        nfds_t count = 0;
        if (out.fd.valid())
            fds[count++] = {out.fd.get(), POLLIN, 0};
        if (err.fd.valid())
            fds[count++] = {err.fd.get(), POLLIN, 0};
        if (in.valid())
            fds[count++] = {in.get(), POLLOUT, 0};
        const int ready = ::poll(fds, count, static_cast<int>(kPollInterval.count()));
        if (ready <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == out.fd.get()) {
                out.drain(buffer.data());
            } else if (fds[i].fd == err.fd.get()) {
                err.drain(buffer.data());
            } else if (fds[i].fd == in.get()) {
                const std::size_t size = std::min(inputBytes.size() - inputOffset, kReadChunk);
                const ssize_t written =
                    writeWithoutSigpipe(in.get(), inputBytes.data() + inputOffset, size);
                if (written > 0) {
                    inputOffset += static_cast<std::size_t>(written);
                    if (inputOffset == inputBytes.size())
                        in.reset();
                } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    in.reset();  // the child stopped reading; the rest is dropped
                }
            }
        }
    }

    ProcessResult result;
    if (stopReason) {
        // Whatever of the group outlived the child is part of the stopped run.
        child.signalGroup(SIGKILL);
    }
    endLeftovers();
    if (abandoned) {
        child.leaveToReaper();
    } else {
        child.reap();
    }
    if (child.ended()) {
        result.exitStatus = child.exitStatus();
        result.terminationSignal = child.signal();
    } else {
        result.terminationSignal = -1;
    }
    if (stopReason) {
        result.outcome = *stopReason;
    } else {
        result.outcome =
            child.signal() > 0 ? ProcessOutcome::killedBySignal : ProcessOutcome::exited;
    }
    result.standardOutput = std::move(out.data);
    result.standardError = std::move(err.data);
    result.standardOutputTruncated = out.truncated;
    result.standardErrorTruncated = err.truncated;
    result.elapsedSeconds = std::chrono::duration<double>(now_() - start).count();
    return result;
}

int ProcessResult::reportedStatus() const {
    if (outcome == ProcessOutcome::exited && exitStatus >= 0)
        return exitStatus;
    if (terminationSignal > 0)
        return kSignalStatusBase + terminationSignal;
    return 1;
}

std::string ProcessResult::signalNote() const {
    if (terminationSignal <= 0 || outcome == ProcessOutcome::exited)
        return {};
    // The description in English whatever the locale, as the other messages are.
    const char* name = ::sigdescr_np(terminationSignal);
    return "Ended by signal " + std::to_string(terminationSignal) +
           (name ? " (" + std::string(name) + ")" : std::string()) + ".";
}

bool becomeChildSubreaper() {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        return false;
    LeftoverRecord::shared().enable();
    return true;
}

ProcessRunner& defaultProcessRunner() {
    static PosixProcessRunner runner;
    return runner;
}

}  // namespace brivane::platform
