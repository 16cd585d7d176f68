// The launch switches, on the real program: its lines, its exit status and what it does
// with a store it cannot open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process_runner.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

platform::ProcessResult launch(const std::string& home, std::vector<std::string> arguments,
                               std::chrono::milliseconds timeout = 60s,
                               std::function<bool()> until = {},
                               const std::string& executable = BRIVANE_APP_EXECUTABLE) {
    platform::ProcessRequest request;
    request.executable = executable;
    request.arguments = std::move(arguments);
    request.environment = {"HOME=" + home, "QT_QPA_PLATFORM=offscreen",
                           "XDG_RUNTIME_DIR=" + home + "/run"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            request.environment.push_back(std::string(name) + "=" + value);
        }
    }
    request.timeout = timeout;
    request.terminationGrace = 2s;
    request.isCancelled = std::move(until);
    return platform::defaultProcessRunner().run(request);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

TEST(LaunchSwitchProcess, EachSwitchEndsTheProcessWithItsLines) {
    testing::TempDir home;
    home.mkdir("run");
    const struct {
        std::vector<std::string> arguments;
        std::string firstLine;
        int exitStatus;
        std::size_t lineCount;
    } cases[] = {
        // The performance self-test passes on a clean machine: exactly its PASS line.
        {{"--brivane-performance-safety-validation"},
         "brivane-performance-safety-validation: PASS",
         0,
         1},
        // Not built into this program yet: a plain failure, never a pass.
        {{"--brivane-universal-binary-validation"},
         "brivane-universal-binary-validation: FAIL",
         1,
         2},
        // Several: only the first in the order performance, universal binary, crash.
        {{"--brivane-junk-wal-crashsim", "--brivane-universal-binary-validation"},
         "brivane-universal-binary-validation: FAIL",
         1,
         2},
        {{"--brivane-universal-binary-validation", "--brivane-performance-safety-validation",
          "--brivane-junk-wal-crashsim"},
         "brivane-performance-safety-validation: PASS",
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const auto start = std::chrono::steady_clock::now();
        const auto result = launch(home.path(), c.arguments);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
        EXPECT_TRUE(result.exitedWith(c.exitStatus)) << result.standardError;
        const auto printed = lines(result.standardOutput);
        ASSERT_EQ(printed.size(), c.lineCount) << result.standardOutput;
        EXPECT_EQ(printed[0], c.firstLine);
    }
    // The store is made before any switch is looked at.
    EXPECT_TRUE(std::filesystem::exists(home.path() +
                                        "/Library/Application Support/Brivane/default.store"));
    // The self-test works in folders of its own: it leaves nothing in the home but the store.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        if (entry.is_regular_file())
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"default.store"});
}

TEST(LaunchSwitchProcess, ASwitchWithAValueAppendedTriggersNothing) {
    testing::TempDir home;
    home.mkdir("run");
    const auto result = launch(
        home.path(),
        {"--brivane-junk-wal-crashsim=1", "--brivane-performance-safety-validation=yes"}, 3s);
    // It started as a normal launch: still running when stopped, nothing printed.
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::timedOut) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
}

// Without its store the program still runs (no feature reads or writes scan records): the
// window opens and says why, and a self-test runs as on any other launch.
TEST(LaunchSwitchProcess, AStoreThatCannotBeOpenedLeavesTheProgramRunningWithoutIt) {
    testing::TempDir home;
    home.mkdir("run");
    home.write("Library/Application Support/Brivane", "a file where the folder belongs");
    const auto self = launch(home.path(), {"--brivane-performance-safety-validation"});
    EXPECT_TRUE(self.exitedWith(0)) << self.standardError;
    EXPECT_EQ(self.standardOutput, "brivane-performance-safety-validation: PASS\n");
    EXPECT_EQ(self.standardError.rfind("Could not create ModelContainer: ", 0), 0u)
        << self.standardError;
    EXPECT_NE(self.standardError.find("(running without it)"), std::string::npos);

    const auto window = launch(home.path(), {}, 3s);
    // Still running when stopped.
    EXPECT_EQ(window.outcome, platform::ProcessOutcome::timedOut) << window.standardError;
    EXPECT_EQ(testing::readFile(home.path() + "/Library/Application Support/Brivane"),
              "a file where the folder belongs");
}

TEST(LaunchSwitchProcess, AStoreThatIsNotADatabaseIsKeptAndReplaced) {
    testing::TempDir home;
    home.mkdir("run");
    const std::string folder = home.path() + "/Library/Application Support/Brivane";
    home.write("Library/Application Support/Brivane/default.store", "not a database");
    const auto result = launch(home.path(), {"--brivane-performance-safety-validation"});
    EXPECT_TRUE(result.exitedWith(0)) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("default.unreadable-", 0) == 0)
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testing::readFile(kept.front()), "not a database");
    EXPECT_NE(testing::readFile(folder + "/default.store"), "not a database");
}

// A home on a small tmpfs, full, in a mount namespace of the program's own (skipped where
// no namespace can be made).
TEST(LaunchSwitchProcess, OnAFullDiskTheProgramStarts) {
    testing::TempDir home;
    const char* unshare = "/usr/bin/unshare";
    if (!std::filesystem::exists(unshare)) {
        GTEST_SKIP() << "no " << unshare << " to make a mount namespace with";
    }
    const auto onFullHome = [&](const std::vector<std::string>& arguments,
                                std::chrono::milliseconds timeout,
                                const std::string& errorsTo = {},
                                std::function<bool()> until = {}) {
        std::string command =
            "PATH=/usr/sbin:/usr/bin:/sbin:/bin; mount -t tmpfs -o size=512k brivane-test "
            "\"$HOME\" || exit 97; mkdir -p "
            "\"$HOME/run\"; dd if=/dev/zero of=\"$HOME/filler\" bs=4k 2>/dev/null; exec \"$0\"";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            command += " \"$" + std::to_string(i + 1) + "\"";
        if (!errorsTo.empty())
            command += " 2>\"" + errorsTo + "\"";
        std::vector<std::string> wrapped = {
            "--mount", "--propagation",       "private", "/bin/sh", "-c",
            command,   BRIVANE_APP_EXECUTABLE};
        wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
        return launch(home.path(), wrapped, timeout, std::move(until), unshare);
    };
    const auto self = onFullHome({"--brivane-performance-safety-validation"}, 60s);
    if (self.exitedWith(97) || self.standardError.find("unshare failed") != std::string::npos) {
        GTEST_SKIP() << "cannot mount a tmpfs in a namespace here: " << self.standardError;
    }
    EXPECT_TRUE(self.exitedWith(0)) << self.standardError;
    EXPECT_EQ(self.standardOutput, "brivane-performance-safety-validation: PASS\n");
    EXPECT_NE(self.standardError.find("database or disk is full (running without it)"),
              std::string::npos)
        << self.standardError;

    // The window runs on without its store: it is stopped, still running, once it says so.
    // Its standard error goes to a file beside the home, which the full disk does not hold.
    const std::string errors = home.path() + ".errors";
    const auto saysSo = [&] {
        return testing::readFile(errors).find("database or disk is full (running without it)") !=
               std::string::npos;
    };
    const auto window = onFullHome({}, 120s, errors, saysSo);
    EXPECT_EQ(window.outcome, platform::ProcessOutcome::cancelled) << testing::readFile(errors);
    std::filesystem::remove(errors);
}

// A plain launch paints its window before it opens the store and starts the launch tasks,
// which the first frame does not need; they follow at once.
TEST(LaunchSwitchProcess, TheWindowPaintsBeforeTheStoreAndTheLaunchTasks) {
    testing::TempDir home;
    home.mkdir("run");
    const std::string store = home.path() + "/Library/Application Support/Brivane/default.store";
    const auto result = launch(home.path(), {"--brivane-report-start"}, 60s,
                               [&] { return std::filesystem::exists(store); });
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::cancelled) << result.standardError;
    std::vector<std::string> steps;
    for (const std::string& line : lines(result.standardError)) {
        constexpr std::string_view kPrefix = "brivane start: ";
        if (line.rfind(kPrefix, 0) == 0) {
            steps.push_back(
                line.substr(kPrefix.size(), line.find(' ', kPrefix.size()) - kPrefix.size()));
        }
    }
    const auto at = [&](const std::string& step) {
        return std::find(steps.begin(), steps.end(), step) - steps.begin();
    };
    const auto count = static_cast<long>(steps.size());
    ASSERT_LT(at("first-paint"), count) << result.standardError;
    EXPECT_LT(at("window"), at("first-paint"));
    // The store is there (the program was stopped once it was), made after the paint.
    EXPECT_LT(at("first-paint"), at("record-store")) << result.standardError;
}

TEST(LaunchSwitchProcess, TheHelperValidationRunsTheDiagnosticOfThePerformancePage) {
    testing::TempDir home;
    home.mkdir("run");
    const std::filesystem::path evidence =
        home.path() + "/Library/Application Support/Brivane/Performance Helper Diagnostics";
    // A record is written beside itself under a hidden name and renamed when complete:
    // only a finished one counts.
    const auto finishedRecords = [&] {
        std::vector<std::filesystem::path> records;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(evidence, error), end;
             !error && entry != end; entry.increment(error)) {
            if (entry->path().filename().string().rfind('.', 0) != 0)
                records.push_back(entry->path());
        }
        return records;
    };
    const auto written = [&] { return !finishedRecords().empty(); };
    // The program keeps running with its window: stopped once the diagnostic has left its
    // record, which only the view model's diagnostic writes.
    const auto result =
        launch(home.path(), {"--brivane-performance-helper-validation"}, 120s, written);
    ASSERT_TRUE(written()) << result.standardError;
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::cancelled) << result.standardError;
    const std::vector<std::filesystem::path> records = finishedRecords();
    ASSERT_EQ(records.size(), 1u);
    std::stringstream text;
    text << std::ifstream(records.front()).rdbuf();
    // No helper is installed here: whatever it says, the diagnostic ran to an answer.
    EXPECT_NE(text.str().find("\"phase\""), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("runningHealthCheck"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace brivane
