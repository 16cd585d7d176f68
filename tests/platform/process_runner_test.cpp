/*
 * Runs real child processes through the process runner and checks what comes back: captured
 * output, how the child ended, and what became of its descendants. Later tests feed byte strings
 * to the UTF-8 helpers and need no child. A process test typically builds a request with `shell`,
 * adjusts a few limits, runs it synchronously and compares fields of the result; scripts print
 * pids so the test can look for survivors afterwards. The tests share process-wide state such as
 * signal dispositions, open descriptors and the subreaper setting, so a test that changes signals
 * puts them back before it checks anything.
 */
#include "platform/process/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/utf8.h"
#include "support/held_deadline.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using namespace std::chrono_literals;

const std::string kShell = "/bin/sh";

// Arguments added after the script become the shell's `$0`, `$1` and so on, which is why callers
// append "sh" before the value that the script reads as `$1`. The 60 s timeout is a backstop that
// tests of timing replace.
ProcessRequest shell(std::string script) {
    ProcessRequest request;
    request.executable = kShell;
    request.arguments = {"-c", std::move(script)};
    request.environment = minimalEnvironment();
    request.timeout = 60s;
    return request;
}

// Appends whole units until the text is long enough, then cuts the surplus, so the last unit may
// be partial. With the 12-byte "stdin bytes\n" and 1048579 bytes, 87382 units make 1048584 and the
// last 5 bytes go. `unit` must not be empty when `size` is above zero, or the loop never ends.
std::string repeated(std::string_view unit, std::size_t size) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    text.resize(size);
    return text;
}

// The iterator's own descriptor for the directory is counted as well. Each call includes it, so
// two counts can be compared with each other but neither is the exact number held outside this
// function.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Ended means reaped or a zombie: an orphan is reaped by init, which may take its time.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // No readable stat entry means the pid is no longer in the process table, so it has been
        // reaped.
        if (!std::getline(stat, line))
            return true;
        // The command name stands in parentheses and may itself contain spaces or a closing
        // parenthesis, so the search is for the last one. In "42 (sleep) S 1" it is at index 9,
        // and the state letter is two further on, at index 11.
        const char state = line[line.rfind(')') + 2];
        if (state == 'Z' || state == 'X')
            return true;
        // Checked after the state, so the process is looked at at least once even when the limit
        // is zero.
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

TEST(ProcessRunner, DrainsLargeOutputOnBothStreamsWhileTheChildRuns) {
    // More on standard error first than its pipe holds: a runner that read only one
    // stream at a time would leave the child blocked forever.
    auto request = shell(
        "yes 0123456789abcde | head -c 300000 >&2;"
        "yes 0123456789abcde | head -c 2097152;"
        "echo tail >&2");
    // Twice the 2 MiB written to standard output, so neither stream comes near the limit and both
    // truncation flags must stay false.
    request.outputLimit = 4 * 1024 * 1024;
    const auto result = PosixProcessRunner().run(request);
    // Only the first 200 bytes go into the failure message, as the whole stream is about 300 KB.
    ASSERT_TRUE(result.exitedWith(0)) << result.standardError.substr(0, 200);
    EXPECT_EQ(result.standardOutput, repeated("0123456789abcde\n", 2097152));
    // The final "tail" is written after the bulk of standard output, so it arrives only if
    // standard error is still being read by then.
    EXPECT_EQ(result.standardError, repeated("0123456789abcde\n", 300000) + "tail\n");
    EXPECT_FALSE(result.standardOutputTruncated);
    EXPECT_FALSE(result.standardErrorTruncated);
}

// Two scripts differ only in whether they ignore SIGTERM, which decides the signal the result must
// name: SIGTERM if the first signal was enough, SIGKILL if the grace had to run out.
TEST(ProcessRunner, StopsTheWholeGroupAtTheDeadline) {
    struct Case {
        const char* script;
        std::chrono::milliseconds grace;
        int signal;
    };
    const Case cases[] = {
        // Ignores SIGTERM, and so does its sleep: only SIGKILL after the grace ends it.
        {"trap '' TERM; sleep 30 & echo $$ $!; : > \"$1\"; wait; echo survived", 300ms, SIGKILL},
        // Ends on SIGTERM, well before the long grace.
        {"sleep 30 & echo $$ $!; : > \"$1\"; wait; echo survived", 30s, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The deadline comes once the child has set itself up and said so.
        testing::TempDir dir;
        const std::string ready = dir / "ready";
        auto request = shell(c.script);
        // "sh" becomes `$0` and the marker path `$1`, which the script creates with `: > "$1"`
        // after printing both pids.
        request.arguments.insert(request.arguments.end(), {"sh", ready});
        request.timeout = 300ms;
        request.terminationGrace = c.grace;
        const auto began = std::chrono::steady_clock::now();
        const auto result = PosixProcessRunner(testing::heldUntilMarker(ready)).run(request);
        EXPECT_EQ(result.outcome, ProcessOutcome::timedOut);
        EXPECT_EQ(result.terminationSignal, c.signal);
        // The bound lies below the 30 s sleep and also below the 30 s grace of the second case, so
        // a runner that waited out the grace after the child had already ended would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);  // the sleep never ran out
        // Had only the sleep been signalled, `wait` would return and the shell would go on to
        // print "survived".
        EXPECT_EQ(result.standardOutput.find("survived"), std::string::npos);
        // Both the shell and its sleep are gone: the signals went to the whole group.
        std::istringstream pids(result.standardOutput);
        pid_t shellPid = 0;
        pid_t sleepPid = 0;
        ASSERT_TRUE(pids >> shellPid >> sleepPid);
        EXPECT_TRUE(endsWithin(shellPid, 5s));
        EXPECT_TRUE(endsWithin(sleepPid, 5s));
    }
}

// The background sleep inherits the shell's standard output, so the pipe does not reach end of
// file when the shell exits. The runner has to stop reading after `drainLimit` and still report
// the shell's own status, 3.
TEST(ProcessRunner, AGrandchildHoldingThePipeDoesNotHoldTheCaller) {
    auto request = shell("sleep 30 & echo $!; exit 3");
    request.timeout = 20s;
    request.drainLimit = 300ms;
    request.endLeftovers = false;  // only the drain limit ends the wait
    const auto result = PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(3));
    // Well below both the 20 s timeout and the 30 s sleep, so neither of those can be what ended
    // the wait.
    EXPECT_LT(result.elapsedSeconds, 10.0);
    const pid_t grandchild = std::stoi(result.standardOutput);
    // To `kill`, 0 means the caller's own process group, -1 nearly every process it may signal,
    // and 1 is init. The assertion keeps such values from reaching the call below.
    ASSERT_GT(grandchild, 1);
    ::kill(grandchild, SIGKILL);
}

TEST(ProcessRunner, WhatTheChildLeftInItsGroupEndsWithIt) {
    // `endLeftovers` keeps its default here, unlike in the test above, so the sleep is to be ended
    // by the runner rather than by the test.
    auto request = shell("sleep 30 & echo $!; exit 3");
    request.drainLimit = 60s;  // the leftover would hold the pipe that long
    const auto result = PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(3));
    // Returning within 30 s means that neither the sleep nor the 60 s drain limit was waited out.
    EXPECT_LT(result.elapsedSeconds, 30.0);
    const pid_t grandchild = std::stoi(result.standardOutput);
    ASSERT_GT(grandchild, 1);
    EXPECT_TRUE(endsWithin(grandchild, 5s));
}

// Prints the pid of a grandchild that left the command's process group (and session),
// then the command goes on for `linger` seconds.
std::string detachedGrandchild(const std::string& how, const std::string& linger) {
    // A non-interactive shell leaves a background job in its own process group, so `setsid` is not
    // a group leader and need not fork. The pid in `$!` is therefore still that of the command it
    // goes on to run.
    return how + " & echo $!; sleep " + linger;
}

TEST(ProcessRunner, InASubreaperWhatTheChildLeftAnywhereEndsWithIt) {
    // Orphaned descendants of a subreaper are handed to it instead of init, which lets this
    // process reap a grandchild whose parent has ended. The setting belongs to the process and is
    // not undone here, so it also holds for tests that run later in the same process.
    ASSERT_TRUE(becomeChildSubreaper());
    struct Case {
        const char* name;
        std::string script;
        // `endLeftovers` is put into the request; `gone` is whether the grandchild must have
        // vanished when `run` returns.
        bool endLeftovers;
        bool gone;
    };
    const Case cases[] = {
        // Its parent ends at once, before the runner has ever seen it.
        {"setsid, unseen", detachedGrandchild("setsid sleep 30", "0"), true, true},
        {"setsid, seen", detachedGrandchild("setsid sleep 30", "0.3"), true, true},
        // Stopped and deaf to SIGTERM: SIGKILL still ends it.
        {"stopped", detachedGrandchild("setsid sh -c 'trap \"\" TERM; kill -STOP $$'", "0.2"), true,
         true},
        // Its own child, in its group, is followed when it is killed.
        {"with a child", detachedGrandchild("setsid sh -c 'sleep 30 & wait'", "0.2"), true, true},
        {"kept", detachedGrandchild("setsid sleep 30", "0"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = shell(c.script);
        request.endLeftovers = c.endLeftovers;
        const auto result = PosixProcessRunner().run(request);
        EXPECT_TRUE(result.exitedWith(0)) << result.standardError;
        // `atoi` gives 0 when the output does not start with a number, and the next assertion then
        // stops the test before that 0 is used as a pid.
        const pid_t grandchild = std::atoi(result.standardOutput.c_str());
        // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists,
        // so ESRCH below shows that the grandchild was reaped as well as killed.
        ASSERT_GT(grandchild, 1);
        // Gone the moment the command returns: killed and reaped.
        EXPECT_EQ(::kill(grandchild, 0) != 0 && errno == ESRCH, c.gone);
        if (!c.gone)
            ::kill(grandchild, SIGKILL);  // reaped by the next run
    }
    // The last one kept is reaped at the next run, so nothing is left as a zombie.
    PosixProcessRunner().run(shell("exit 0"));
}

// Two commands overlap, each with a detached grandchild. Ending the quick one must remove its own
// grandchild and leave the other command's running.
TEST(ProcessRunner, InASubreaperAnotherCommandsChildrenAreLeftAlone) {
    ASSERT_TRUE(becomeChildSubreaper());
    // A command still running, with a detached child of its own, until the test says go.
    testing::TempDir dir;
    const std::string go = dir / "go";
    ProcessResult longer;
    // The thread writes `longer` through a reference, so it may be read only after the join.
    std::thread other([&] {
        auto request = shell(
            "setsid sleep 30 & echo $!; while [ ! -e \"$1\" ]; do sleep 0.05; done;"
            " kill -0 $! && echo alive");
        request.arguments.insert(request.arguments.end(), {"sh", go});
        longer = PosixProcessRunner().run(request);
    });
    // Gives the other command time to start its detached sleep before the quick one begins.
    std::this_thread::sleep_for(300ms);
    const auto start = std::chrono::steady_clock::now();
    const auto quick =
        PosixProcessRunner().run(shell(detachedGrandchild("setsid sleep 30", "0.3")));
    const pid_t grandchild = std::atoi(quick.standardOutput.c_str());
    ASSERT_GT(grandchild, 1);
    // Seen as the quick command's own, it is ended with it, though the other runs on.
    EXPECT_TRUE(::kill(grandchild, 0) != 0 && errno == ESRCH);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);  // not held by the other
    { std::ofstream(go) << "go"; }
    // The marker file written just above ends the other command's loop; without it the join would
    // last until that request's timeout.
    other.join();
    EXPECT_TRUE(longer.exitedWith(0));
    // The script prints "alive" only if `kill -0` still finds its detached sleep, so this line
    // shows that the quick command's cleanup passed it by. The leading newline is the one that
    // ends the pid.
    EXPECT_NE(longer.standardOutput.find("\nalive\n"), std::string::npos) << longer.standardOutput;
}

TEST(ProcessRunner, CancellationStopsTheChild) {
    auto request = shell("sleep 30");
    request.timeout = 30s;
    const auto start = std::chrono::steady_clock::now();
    // Turns true 100 ms after the start, so the child is normally running by then. Capturing
    // `start` by reference is fine because `run` returns before it goes out of scope.
    request.isCancelled = [&] { return std::chrono::steady_clock::now() - start > 100ms; };
    const auto result = PosixProcessRunner().run(request);
    EXPECT_EQ(result.outcome, ProcessOutcome::cancelled);
    // The sleep does not handle SIGTERM, so the first signal ends it and no SIGKILL is needed.
    EXPECT_EQ(result.terminationSignal, SIGTERM);
    EXPECT_LT(result.elapsedSeconds, 10.0);
}

TEST(ProcessRunner, LaunchFailuresAreReportedNotThrown) {
    testing::TempDir dir;
    // The mode set below has no execute bit, and without one execution is refused with EACCES,
    // even for root.
    const auto notExecutable = dir.write("plain.txt", "echo no\n");
    ::chmod(notExecutable.c_str(), 0644);
    struct Case {
        std::string executable;
        std::optional<std::string> workingDirectory;
        std::vector<std::string> environment;
        int error;
        std::string text;
    };
    // The ENOENT and EACCES rows expect the system's error text, while the EINVAL rows expect a
    // message that says which part of the request was wrong. The missing working directory gives
    // ENOENT although the shell itself exists, so the error number alone does not tell which path
    // was at fault.
    const Case cases[] = {
        {dir / "missing", {}, {}, ENOENT, "No such file or directory"},
        {notExecutable, {}, {}, EACCES, "Permission denied"},
        {"bin/sh", {}, {}, EINVAL, "The executable path is not absolute"},
        {kShell, dir / "no-such-folder", {}, ENOENT, "No such file or directory"},
        {kShell, {}, {"NOEQUALS"}, EINVAL, "An environment entry is not KEY=value: NOEQUALS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        ProcessRequest request;
        request.executable = c.executable;
        request.arguments = {"-c", "exit 0"};
        request.workingDirectory = c.workingDirectory;
        request.environment = c.environment;
        const auto result = PosixProcessRunner().run(request);
        EXPECT_EQ(result.outcome, ProcessOutcome::launchFailed);
        EXPECT_EQ(result.launchErrorNumber, c.error);
        EXPECT_EQ(result.launchError, c.text);
    }
}

TEST(ProcessRunner, StandardInputReachesTheChildAndIsEmptyOtherwise) {
    ProcessRequest request;
    request.executable = "/bin/cat";
    request.timeout = 60s;
    // Larger than a pipe holds, so writing and reading must interleave.
    request.standardInput = repeated("stdin bytes\n", 1024 * 1024 + 3);
    // Above the input's 1 MiB and 3 bytes, so the echo comes back whole.
    request.outputLimit = 2 * 1024 * 1024;
    auto result = PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.standardOutput, *request.standardInput);

    // With no input given, `cat` must meet end of file at once. If it were left waiting on an open
    // input, the run would last until the 60 s timeout and not count as exited with 0.
    request.standardInput.reset();
    result = PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.standardOutput, "");
}

TEST(ProcessRunner, AChildThatClosesItsInputDoesNotRaiseSigpipeHere) {
    // Writing to a pipe nobody reads raises SIGPIPE, which by default ends this process.
    auto request = shell("exec 0<&-; sleep 0.2; echo done");
    // 1 MiB is more than a pipe holds by default, so there is still data to write when the child
    // closes its end.
    request.standardInput = std::string(1024 * 1024, 'x');
    const auto result = PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(0));
    // The child goes on for 0.2 s after closing its input, so a failed write must not end the run
    // early or lose the output that follows.
    EXPECT_EQ(result.standardOutput, "done\n");
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was merely blocked during the write would still be pending and would strike
    // once unblocked, so having survived the run is not proof enough.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(ProcessRunner, ExitStatusAndSignalAreToldApart) {
    struct Case {
        const char* script;
        ProcessOutcome outcome;
        int status;
        int signal;
        // What callers report: a killed child never reads as the exit status of its
        // signal's number.
        int reported;
        const char* note;
    };
    // A normal exit has signal 0, and a death by signal has exit status -1. The reported status
    // adds 128 to the signal number: SIGKILL is 9 and gives 137, which keeps it apart from the
    // script that really exits with 9.
    const Case cases[] = {
        {"exit 7", ProcessOutcome::exited, 7, 0, 7, ""},
        {"exit 0", ProcessOutcome::exited, 0, 0, 0, ""},
        {"exit 9", ProcessOutcome::exited, 9, 0, 9, ""},
        {"kill -KILL $$", ProcessOutcome::killedBySignal, -1, SIGKILL, 137,
         "Ended by signal 9 (Killed)."},
        {"kill -USR1 $$", ProcessOutcome::killedBySignal, -1, SIGUSR1, 128 + SIGUSR1,
         "Ended by signal 10 (User defined signal 1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto result = PosixProcessRunner().run(shell(c.script));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.terminationSignal, c.signal);
        EXPECT_EQ(result.reportedStatus(), c.reported);
        EXPECT_EQ(result.signalNote(), c.note);
    }
    // Nothing known of how it ended is never success.
    EXPECT_EQ(ProcessResult{}.reportedStatus(), 1);
}

// Ignored signals and the blocked mask both pass through `execve`. Unless they are reset for the
// child, each `kill` below would have no effect and the shell would reach `exit 0`.
TEST(ProcessRunner, TheChildStartsWithDefaultSignalsWhateverTheCallerIgnoresOrBlocks) {
    struct sigaction ignore {};
    struct sigaction previousTerm {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &previousTerm);
    sigset_t usr1;
    sigset_t previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // The mask belongs to the calling thread, the one that calls `run` below, whereas the ignored
    // SIGTERM applies to the whole process.
    pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);

    const auto term = PosixProcessRunner().run(shell("kill -TERM $$; exit 0"));
    const auto user = PosixProcessRunner().run(shell("kill -USR1 $$; exit 0"));

    // Both settings are restored before the checks, so later tests do not inherit them whatever
    // the outcome here.
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    EXPECT_EQ(term.outcome, ProcessOutcome::killedBySignal);
    EXPECT_EQ(term.terminationSignal, SIGTERM);
    EXPECT_EQ(user.outcome, ProcessOutcome::killedBySignal);
    EXPECT_EQ(user.terminationSignal, SIGUSR1);
}

TEST(ProcessRunner, OutputBeyondTheLimitIsDroppedAndFlagged) {
    struct Case {
        const char* script;
        std::size_t limit;
        std::size_t outputSize;
        bool outputTruncated;
        std::size_t errorSize;
        bool errorTruncated;
    };
    // The limit applies to each stream by itself: with 100, "ok\n" keeps its 3 bytes unflagged
    // while 5000 bytes on standard error are cut to 100. Output of exactly the limit is not
    // truncated, 1000 against 1001. A limit of 0 keeps nothing and flags only the stream that had
    // data.
    const Case cases[] = {
        {"head -c 1000 /dev/zero", 1000, 1000, false, 0, false},
        {"head -c 1001 /dev/zero", 1000, 1000, true, 0, false},
        {"head -c 300000 /dev/zero; echo x >&2", 10, 10, true, 2, false},
        {"echo ok; head -c 5000 /dev/zero >&2", 100, 3, false, 100, true},
        {"echo ok", 0, 0, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto request = shell(c.script);
        request.outputLimit = c.limit;
        const auto result = PosixProcessRunner().run(request);
        // Excess output must still be read and thrown away. If it stayed in the pipe, the child
        // writing 300000 bytes would block and never exit with 0.
        EXPECT_TRUE(result.exitedWith(0));
        EXPECT_EQ(result.standardOutput.size(), c.outputSize);
        EXPECT_EQ(result.standardOutputTruncated, c.outputTruncated);
        EXPECT_EQ(result.standardError.size(), c.errorSize);
        EXPECT_EQ(result.standardErrorTruncated, c.errorTruncated);
    }
}

TEST(ProcessRunner, TheChildSeesExactlyTheGivenEnvironment) {
    struct Case {
        std::vector<std::string> environment;
        std::string expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{"A=1", "B=two words", "EMPTY="}, "A=1\nB=two words\nEMPTY=\n"},
        {minimalEnvironment(), "PATH=/usr/bin:/bin:/usr/sbin:/sbin\nLANG=C\n"},
    };
    for (const auto& c : cases) {
        ProcessRequest request;
        // `env` is run directly because a shell in between could add variables of its own. The
        // empty case then shows that nothing comes from the test process's environment.
        request.executable = "/usr/bin/env";
        request.environment = c.environment;
        const auto result = PosixProcessRunner().run(request);
        EXPECT_TRUE(result.exitedWith(0));
        EXPECT_EQ(result.standardOutput, c.expected);
    }
}

TEST(ProcessRunner, WorkingDirectoryAndArgv0AreTheRequested) {
    testing::TempDir dir;
    // The kernel separates the arguments in `cmdline` with NUL bytes, which `tr` turns into spaces
    // so that they can be searched as text.
    auto request = shell("pwd; tr '\\0' ' ' < /proc/$$/cmdline");
    request.workingDirectory = dir.path();
    auto result = PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.standardOutput.substr(0, result.standardOutput.find("\n")), dir.path());
    // Without `argv0` the child sees the executable path as its first argument. The newline in
    // front ties the match to the start of the line after the one from `pwd`.
    EXPECT_NE(result.standardOutput.find("\n/bin/sh -c "), std::string::npos);

    // Changes only the name the child sees; `/bin/sh` is still what runs.
    request.argv0 = "brivane-probe";
    result = PosixProcessRunner().run(request);
    EXPECT_NE(result.standardOutput.find("\nbrivane-probe -c "), std::string::npos);
}

TEST(ProcessRunner, StreamsNotCapturedGoToTheNullDevice) {
    auto request = shell("echo out; echo err >&2");
    request.captureStandardOutput = false;
    auto result = PosixProcessRunner().run(request);
    // Writing to the null device succeeds, so the script's `echo` does not fail for want of a
    // reader.
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "err\n");

    request.captureStandardOutput = true;
    request.captureStandardError = false;
    result = PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.standardOutput, "out\n");
    EXPECT_EQ(result.standardError, "");
}

TEST(ProcessRunner, DescriptorsAreNeitherInheritedNorLeaked) {
    // Opened without close-on-exec, as a careless library elsewhere in the process might.
    const int stray = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the child's own standard streams, so a stray descriptor there could not
    // be told from a legitimate one.
    ASSERT_GE(stray, 3);
    // Taken after the stray is opened and compared before it is closed, so the stray counts on
    // both sides.
    const auto before = openDescriptorCount();

    const auto listing = PosixProcessRunner().run(shell("ls /proc/$$/fd"));
    std::istringstream lines(listing.standardOutput);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    EXPECT_TRUE(listing.exitedWith(0));
    EXPECT_EQ(std::count(names.begin(), names.end(), std::to_string(stray)), 0)
        << listing.standardOutput;
    // Proves that the listing worked. An empty one would satisfy the check for the stray without
    // showing anything.
    EXPECT_EQ(std::count(names.begin(), names.end(), "1"), 1);

    // Three more ways through the runner follow, each with descriptors of its own to close: input
    // fed to the child, a child stopped at its deadline, and a launch that fails.
    auto fed = shell("cat");
    fed.standardInput = "x";
    PosixProcessRunner().run(fed);
    auto stopped = shell("sleep 30");
    stopped.timeout = 50ms;
    PosixProcessRunner().run(stopped);
    ProcessRequest missing;
    missing.executable = "/nonexistent/brivane-tool";
    PosixProcessRunner().run(missing);
    EXPECT_EQ(openDescriptorCount(), before);
    ::close(stray);
}

TEST(ProcessRunner, RunsFromManyThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kRuns = 5;
    std::atomic<int> correct{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while the threads run; the rest is
        // by reference and outlives them thanks to the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRuns; ++i) {
                // Unique to each thread and run, such as "2-3", so output that reached the wrong
                // caller would not match.
                const std::string word = std::to_string(t) + "-" + std::to_string(i);
                auto request = shell("echo \"$1\"");
                request.arguments.push_back("sh");
                request.arguments.push_back(word);
                // The threads share the runner from `defaultProcessRunner`, where the other tests
                // construct one per run.
                const auto result = defaultProcessRunner().run(request);
                if (result.exitedWith(0) && result.standardOutput == word + "\n")
                    ++correct;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(correct.load(), kThreads * kRuns);
}

TEST(Utf8, PrefixNeverEndsInsideACharacter) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string expected;
    };
    const std::string euro = "\xE2\x82\xAC";
    const std::string face = "\xF0\x9F\x98\x80";
    // The euro sign takes 3 bytes and the face 4. For "a", euro, "b" a limit of 3 would end two
    // bytes into the euro, so the result falls back to "a"; a limit of 4 just fits it. Two faces
    // within 7 bytes leave one, since the second would end at 8.
    const Case cases[] = {
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {"abc", 10, "abc"},
        {"", 0, ""},
        {"\xC3\xA9", 1, ""},
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"a" + euro + "b", 2, "a"},
        {"a" + euro + "b", 3, "a"},
        {"a" + euro + "b", 4, "a" + euro},
        {face + face, 7, face},
        {face, 0, ""},
        // Not UTF-8: stray continuation bytes are cut anywhere.
        {"\x80\x80\x80\x80\x80", 3, "\x80\x80\x80"},
        {"\xC3\xA9\x80", 2, "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + std::to_string(c.maxBytes));
        EXPECT_EQ(utf8PrefixWithin(c.text, c.maxBytes), c.expected);
    }
}

TEST(Utf8, ValidityFollowsTheStrictForm) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The last row gives its length explicitly because a string built from the bare literal would
    // stop at the NUL, and the point is that a NUL byte is valid text.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},  // U+FFFF, U+10FFFF
        {"\x80", false},                         // stray continuation
        {"\xC0\xAF", false},                     // overlong "/"
        {"\xE0\x80\xAF", false},                 // overlong, three bytes
        {"\xED\xA0\x80", false},                 // surrogate
        {"\xF4\x90\x80\x80", false},             // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xE2\x82", false},  // cut short
        {"\xE2\x28\xA1", false},
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
    }
}

TEST(Utf8, CharacterLengthIsThatOfTheWellFormedCharacterAtTheOffset) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::size_t length;
    };
    // Zero means that no well-formed character starts at the offset. A NUL byte is a character of
    // length 1, so it cannot be mistaken for that answer.
    const Case cases[] = {
        {"a", 0, 1},
        {std::string("\0", 1), 0, 1},
        {"a\xC3\xA9", 1, 2},
        {"\xE2\x82\xAC!", 0, 3},
        {"\xF0\x9F\x98\x80", 0, 4},
        {"\xC3\xA9", 1, 0},          // a continuation byte starts nothing
        {"\xE2\x82", 0, 0},          // cut short at the end
        {"\xE2\x28\xA1", 0, 0},      // broken in the middle
        {"\xC0\xAF", 0, 0},          // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF5\x80\x80\x80", 0, 0},  // above U+10FFFF
        {"ab", 2, 0},                // past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + std::to_string(c.offset));
        EXPECT_EQ(utf8CharacterLength(c.text, c.offset), c.length);
    }
}

}  // namespace
}  // namespace brivane::platform
