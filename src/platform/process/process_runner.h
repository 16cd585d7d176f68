// Runs a child process to its end or its deadline and captures its output. Callers
// hold a ProcessRunner so a test can hand them a fake.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivane::platform {

struct ProcessRequest {
    // An absolute path; nothing is looked up on PATH and no shell is involved.
    std::string executable;
    // The arguments after argv[0].
    std::vector<std::string> arguments;
    // argv[0]; the executable path when absent.
    std::optional<std::string> argv0;
    // Exactly what the child sees, as "KEY=value" entries: nothing is inherited.
    std::vector<std::string> environment;
    // Bytes written to the child's standard input; /dev/null when absent.
    std::optional<std::string> standardInput;
    std::optional<std::string> workingDirectory;

    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    // Between SIGTERM and SIGKILL to the child's process group.
    std::chrono::milliseconds terminationGrace{std::chrono::seconds(5)};
    // How long to go on reading after the child ended: a grandchild that inherited a
    // pipe may hold it open long after.
    std::chrono::milliseconds drainLimit{std::chrono::milliseconds(500)};

    // Bytes kept per stream; what comes beyond is read and dropped.
    std::size_t outputLimit = 1024 * 1024;
    // A stream not captured goes to /dev/null.
    bool captureStandardOutput = true;
    bool captureStandardError = true;

    // Polled with the deadline; true stops the child as a time-out does.
    std::function<bool()> isCancelled;

    // No child outlives its command: when the child ends, what is left of its process
    // group is killed, and in a child subreaper (becomeChildSubreaper) so are the
    // orphans it left, such as a grandchild that called setsid. Off only for a launcher
    // whose purpose is to leave a program running.
    bool endLeftovers = true;
};

// Makes this process the child subreaper of everything it starts: an orphaned
// descendant is reparented to it instead of to init, and the runner ends and reaps the
// orphans a finished command left. Call at start, before any child is started; every
// child of the process must then come from the runner (a child in this process's own
// group is never taken for an orphan). False when the system refuses.
bool becomeChildSubreaper();

// The environment for children of a privileged process: fixed, nothing inherited.
std::vector<std::string> minimalEnvironment();

enum class ProcessOutcome {
    exited,          // ended on its own; exitStatus holds its status
    killedBySignal,  // ended by a signal nobody here sent; terminationSignal holds it
    timedOut,        // stopped at the deadline
    cancelled,       // stopped because isCancelled said so
    launchFailed,    // never started; launchError says why
};

struct ProcessResult {
    ProcessOutcome outcome = ProcessOutcome::launchFailed;
    // How the child ended, also after a time-out or cancellation: an exit status, or
    // the signal (0 when it exited). -1 for both when that is not known.
    int exitStatus = -1;
    int terminationSignal = 0;

    std::string launchError;  // the system's text, e.g. "No such file or directory"
    int launchErrorNumber = 0;

    std::string standardOutput;
    std::string standardError;
    bool standardOutputTruncated = false;
    bool standardErrorTruncated = false;

    double elapsedSeconds = 0;

    bool exitedWith(int status) const {
        return outcome == ProcessOutcome::exited && exitStatus == status;
    }

    // The status to report for a child that ran to its end, as a shell's "$?" gives it:
    // the exit status, or 128 plus the signal's number when a signal ended it. So a
    // child killed by SIGKILL (137) never reads as one that exited 9, and no child a
    // signal ended reads as success. 1 when how it ended is not known.
    int reportedStatus() const;
    // What ended a child that a signal ended, for a message: "Ended by signal 9
    // (Killed)."; empty otherwise.
    std::string signalNote() const;
};

inline constexpr int kSignalStatusBase = 128;

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Never throws for anything the child does or for a failed start.
    virtual ProcessResult run(const ProcessRequest& request) = 0;
};

// posix_spawn in a process group of its own, with every other descriptor closed and
// signal mask and dispositions reset. Safe to use from many threads at once.
//
// In a child subreaper the runner keeps one process-wide record: the runs in progress,
// the descendants each was seen to have (looked at on every poll), and the orphans that
// were reparented here. An orphan is ended once every run that could have left it has
// ended: the one it was seen under, or whose process group it is in, or else every run
// that was in progress when it appeared (one that detached itself before it was ever
// seen cannot be told apart more closely). A killed orphan whose children outlive it is
// followed to them. One that does not die is left to a later look rather than hold the
// caller, and is reaped then.
class PosixProcessRunner final : public ProcessRunner {
  public:
    using TimeSource = std::function<std::chrono::steady_clock::time_point()>;

    // Deadlines, graces and the elapsed time are measured on `now`, the steady clock when
    // empty; a test passes one that holds a deadline back until its child is ready.
    explicit PosixProcessRunner(TimeSource now = {});

    ProcessResult run(const ProcessRequest& request) override;

  private:
    TimeSource now_;
};

ProcessRunner& defaultProcessRunner();

}  // namespace brivane::platform
