/*
 * Checks how a proc-shaped folder is read into processes and how these are narrowed down to one
 * user's applications. The first test writes its own tree and so knows the exact answer. The next
 * two read the real process table, where they look only for the test's own process. The last one
 * puts fixed answers in place with ScopedRunningApplications, whose overrides nest and end with
 * their scope.
 */
#include "platform/process/running_applications.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

void writeProcess(const testing::TempDir& proc, int pid, int uid, const std::string& comm,
                  const std::string& exe, const std::string& cmdline) {
    const std::string base = std::to_string(pid);
    // The Uid line holds the real, effective, saved and file system ids. The last two are 0 here,
    // so taking the wrong column would show up for user 1000.
    proc.write(base + "/status", "Name:\t" + comm + "\nUid:\t" + std::to_string(uid) + "\t" +
                                     std::to_string(uid) + "\t0\t0\n");
    proc.write(base + "/comm", comm + "\n");
    proc.write(base + "/cmdline", cmdline);
    if (!exe.empty())
        std::filesystem::create_symlink(exe, proc / (base + "/exe"));
}

TEST(RunningApplications, ReadsAProcShapedTree) {
    testing::TempDir proc;
    // Arguments end in NUL bytes, at which a plain literal would be cut, so the length is given: 7
    // + 1 + 2 + 1 = 11.
    writeProcess(proc, 42, 1000, "firefox-bin", "/usr/lib/firefox/firefox-bin (deleted)",
                 std::string("firefox\0-P\0", 11));
    // Kernel threads have an empty command line and no readable executable.
    writeProcess(proc, 7, 1000, "kworker/0:1", "", "");
    writeProcess(proc, 300, 0, "sshd", "", std::string("sshd\0", 5));
    writeProcess(proc, 301, 1000, "very-long-name-", "", std::string("x\0", 2));
    proc.write("self/status", "Uid:\t1\n");  // not a pid
    proc.write("55/comm", "gone\n");         // ended while read: no status

    // The folders were written as 42, 7, 300, 301 and are expected back by rising pid: 7, 42, 300,
    // 301.
    const auto processes = readRunningProcesses(proc.path());
    ASSERT_EQ(processes.size(), 4u);
    EXPECT_EQ(processes[0].pid, 7);
    EXPECT_FALSE(processes[0].hasCommandLine);
    EXPECT_EQ(processes[1].pid, 42);
    EXPECT_EQ(processes[1].uid, 1000u);
    EXPECT_EQ(processes[1].shortName, "firefox-bin");
    // The kernel adds " (deleted)" to the link once the file is removed; the path is expected
    // without it.
    EXPECT_EQ(processes[1].executablePath, "/usr/lib/firefox/firefox-bin");
    EXPECT_EQ(processes[2].uid, 0u);

    const auto applications = applicationsFromProcesses(processes, 1000);
    // Process 7 has no command line and 300 belongs to user 0, which leaves 42 and 301.
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_EQ(applications[0].pid, 42);
    EXPECT_FALSE(applications[0].bundleIdentifier);
    EXPECT_EQ(applications[0].localizedName, "firefox-bin");
    EXPECT_EQ(applications[1].localizedName, "very-long-name-");  // no executable: short name
    EXPECT_TRUE(readRunningProcesses(proc / "missing").empty());
    // Reading the applications alone gives the same, for each user.
    for (const uid_t user : {0u, 1000u, 1001u})
        EXPECT_EQ(readRunningApplications(proc.path(), user),
                  applicationsFromProcesses(processes, user));
    EXPECT_TRUE(readRunningApplications(proc / "missing", 1000).empty());
}

TEST(RunningApplications, TheRealApplicationsAreThoseOfTheWholeTable) {
    // Processes may start and end between the two readings; this one stays in both.
    const auto applications = readRunningApplications("/proc", getuid());
    const auto whole = applicationsFromProcesses(readRunningProcesses(), getuid());
    // The iterator points into the vector passed in, so that vector must outlive it, as both
    // locals here do.
    const auto self = [](const std::vector<RunningApplication>& list) {
        return std::find_if(list.begin(), list.end(),
                            [](const RunningApplication& a) { return a.pid == getpid(); });
    };
    ASSERT_NE(self(applications), applications.end());
    ASSERT_NE(self(whole), whole.end());
    EXPECT_EQ(*self(applications), *self(whole));
}

TEST(RunningApplications, TheRealTableHoldsThisProcess) {
    const auto processes = readRunningProcesses();
    const pid_t self = getpid();
    const auto found = std::find_if(processes.begin(), processes.end(),
                                    [&](const RunningProcess& p) { return p.pid == self; });
    ASSERT_NE(found, processes.end());
    EXPECT_EQ(found->uid, getuid());
    EXPECT_TRUE(found->hasCommandLine);
}

TEST(RunningApplications, OverrideReplacesTheAnswerAndNests) {
    RunningApplication app;
    app.pid = 5;
    app.localizedName = "Example";
    {
        ScopedRunningApplications outer({app});
        {
            // The inner override hides the outer one completely, even with an empty application
            // list; when it ends, the outer answer returns and not the real one.
            ScopedRunningApplications inner({}, {RunningProcess{9, 0, "init", "/sbin/init", true}});
            EXPECT_TRUE(runningApplications().empty());
            ASSERT_EQ(runningProcesses().size(), 1u);
        }
        ASSERT_EQ(runningApplications().size(), 1u);
        EXPECT_EQ(runningApplications()[0], app);
    }
    EXPECT_FALSE(runningProcesses().empty());  // the real table again
}

}  // namespace
}  // namespace brivane::platform
