// The client against the real brivane-helper, started on sockets and a system root in
// this test's folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "client_test_support.h"
#include "helper/model/performance_privileged_operation_policy.h"
#include "performance/client/performance_privileged_helper_command_runner.h"
#include "performance/client/performance_privileged_helper_diagnostics.h"
#include "performance/client/performance_privileged_helper_monitor.h"
#include "platform/core/bundle.h"
#include "platform/ipc_test_support.h"
#include "platform/service/daemon_configuration.h"
#include "support/temp_dir.h"


namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Names who may connect when there is no configuration file. The tests hand it over through the
// Helper constructor, which replaces an inherited value.
constexpr std::string_view kRequirementVariable = "BRIVANE_HELPER_CLIENT_REQUIREMENT";

// The helper as a child process, ended with SIGTERM as its service manager ends it.
class Helper {
  public:
    // Without a requirement the variable is left out of the child's environment altogether, rather
    // than being set to an empty text. The errors path receives the child's standard error, which
    // the tests read back.
    Helper(const std::string& root, const std::string& runFolder, const std::string& errors,
           std::optional<std::string> requirement) {
        std::vector<std::string> environment;
        // Inherited settings of the variable are dropped, so neither the calling shell nor a
        // duplicate entry can decide who is admitted. The "=" in the prefix keeps variables whose
        // names merely begin the same way.
        for (char** entry = ::environ; *entry != nullptr; ++entry) {
            if (!std::string_view(*entry).starts_with(std::string(kRequirementVariable) + "="))
                environment.emplace_back(*entry);
        }
        if (requirement)
            environment.push_back(std::string(kRequirementVariable) + "=" + *requirement);
        std::vector<std::string> arguments = {BRIVANE_HELPER_EXECUTABLE,
                                              "--brivane-test-run-directory=" + runFolder,
                                              "--brivane-test-system-root=" + root};
        // These arrays point into the strings above, so the string vectors must be complete first:
        // a later push_back could move the strings and leave the pointers dangling.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        // posix_spawn finds the end of both arrays by their null entry.
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Truncating on each start means that a second helper in the same test leaves only its own
        // output in the file.
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // After a failed spawn the value of the pid is unspecified, so it is put back to -1, which
        // the destructor and exitStatus check before they touch the process.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A child that exitStatus has already reaped is left alone, as its pid may belong to another
    // process by now. Otherwise the wait after SIGTERM blocks until the helper is gone, so it has
    // ended before the fixture removes its folders.
    ~Helper() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void signal(int number) const { ::kill(pid_, number); }

    // The exit status once it has ended within `limit`.
    std::optional<int> exitStatus(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Polls every 10 ms without blocking. The status is kept, because a child can be reaped
        // once only; later calls return the stored value at once.
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // A child ended by a signal is reported as -1, which cannot be confused with an exit
            // code, as those run from 0 to 255.
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else
                std::this_thread::sleep_for(10ms);
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class HelperRoundTripTest : public ::testing::Test {
  protected:
    HelperRoundTripTest() {
#ifndef BRIVANE_HELPER_HAS_TEST_OPTIONS
        GTEST_SKIP() << "brivane-helper was built without its test options";
#endif
        runFolder_ = root_.dir().mkdir("run/brivane");
        // What a DNS flush runs, as stand-ins under the helper's system root.
        root_.dir().writeExecutable("usr/bin/dscacheutil", "#!/bin/sh\nexit 0\n");
        root_.dir().writeExecutable("usr/bin/killall", "#!/bin/sh\nexit 0\n");
    }

    // Started and serving both services, or a failed assertion.
    std::unique_ptr<Helper> start(std::optional<std::string> requirement) {
        // Both sockets must accept before the helper is handed out. The short exitStatus call
        // serves as the pause between attempts and also ends the wait early if the helper has
        // quit. On failure the helper is still returned, and as ADD_FAILURE does not stop the
        // test, the caller carries on with it.
        auto helper = std::make_unique<Helper>(root_.path(), runFolder_, errors_, requirement);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Taking connections: a socket file exists from its bind, before it listens.
            if (platform::ipc_test::rawConnect(runFolder_ +
                                               "/com.brivane.performance.privileged-helper.sock") &&
                platform::ipc_test::rawConnect(runFolder_ +
                                               "/com.brivane.apps.privileged-helper.sock"))
                return helper;
            if (helper->exitStatus(10ms))
                break;
        }
        ADD_FAILURE() << "the helper is not serving: " << testing::readFile(errors_);
        return helper;
    }

    // The helper runs as the user of this test, so the endpoint has to expect that user as the
    // owner of the server.
    PerformancePrivilegedHelperGateOptions gate() const {
        PerformancePrivilegedHelperGateOptions options;
        options.endpoint = {runFolder_, ::geteuid()};
        return options;
    }

    PerformancePrivilegedHelperDiagnostics diagnostics() const {
        // The gate options are captured by value, so the diagnostics object holds its own copy and
        // does not refer back to the fixture.
        return {installer_,
                [gate = gate()](auto installer, const std::string& bundle, double timeout) {
                    return PerformancePrivilegedOperationClient{
                        readinessGatedTransport(std::move(installer), bundle, timeout, gate)};
                }};
    }

    // The path lies below the system root that is passed to the helper on its command line, so the
    // machine's own configuration is not touched.
    void writeConfiguration(const std::string& requirement) const {
        root_.dir().write("etc/brivane/com.brivane.performance.privileged-helper.conf",
                          platform::DaemonConfiguration::text(requirement));
    }

    testing::ScopedHome home_;
    testing::ScopedSystemRoot root_;
    testing::TempDir logs_;
    std::string runFolder_;
    // Must stay declared after logs_, since members are initialised in order of declaration and
    // this path is built from that folder.
    const std::string errors_ = logs_ / "helper.err";
    // Reports the helper as enabled without asking the system, which lets the readiness check
    // pass; the connection behind it is a real one.
    std::shared_ptr<client_test::FakeInstaller> installer_ =
        std::make_shared<client_test::FakeInstaller>(client_test::enabledState());
    const std::string bundle_ = "/Applications/Brivane.app";
};

// All steps share one helper and build on their order: requests that succeed, a helper that is
// stopped and continued, a call refused for its thread, and last the monitor, which needs the
// helper answering again.
TEST_F(HelperRoundTripTest, TheVersionCheckAndAMaintenanceRequestRoundTrip) {
    auto helper = start(platform::ipc_test::selfRequirement().text());

    // The test body runs on the main thread, where privileged calls are refused, so the work goes
    // to another one. Waiting in get() keeps the references captured by the lambda valid.
    const auto result =
        std::async(std::launch::async, [&] { return diagnostics().run(bundle_, 10); }).get();
    EXPECT_EQ(result.outcome, PerformancePrivilegedHelperDiagnosticOutcome::healthy)
        << result.message;
    EXPECT_TRUE(
        result.message.starts_with("helper-health-ok protocol=2 identifier="
                                   "com.brivane.performance.privileged-helper "))
        << result.message;
    // Fatal, because the next line reads through both optionals.
    ASSERT_TRUE(result.response && result.response->helperMetadata);
    EXPECT_EQ(result.response->helperMetadata->uid, ::geteuid());

    const PerformanceCommandRunner runner =
        makePrivilegedHelperCommandRunner(installer_, bundle_, 30, gate());
    const PerformanceCommandRequest flush = PerformancePrivilegedOperationPolicy::canonicalRequest(
        PerformancePrivilegedOperation::flushDNS());
    const PerformanceCommandResult flushed =
        std::async(std::launch::async, [&] { return runner(flush); }).get();
    EXPECT_EQ(flushed.terminationStatus, 0) << flushed.standardError;

    // A helper that has stopped answering: the connection is made, the reply never comes.
    helper->signal(SIGSTOP);
    // Both the runner and the gate are limited to 0.3 seconds, the number that the expected
    // message quotes.
    const PerformanceCommandRunner impatient =
        makePrivilegedHelperCommandRunner(installer_, bundle_, 0.3, [&] {
            auto options = gate();
            options.commandTimeout = 0.3;
            return options;
        }());
    try {
        std::async(std::launch::async, [&] { return impatient(flush); }).get();
        ADD_FAILURE() << "a stopped helper answered";
    } catch (const PerformancePrivilegedClientError& error) {
        EXPECT_EQ(error.errorCase(), PerformancePrivilegedClientError::Case::timeout);
        EXPECT_EQ(error.description(), "Privileged helper timed out after 0.3 seconds.");
    }
    // Needed for more than the monitor below: a stopped process does not act on SIGTERM until it
    // is continued, so the destructor would wait for it forever.
    helper->signal(SIGCONT);

    // The main thread is refused before anything is sent.
    try {
        // The same runner and request succeeded above from another thread, which leaves the thread
        // as the difference that causes the refusal.
        runner(flush);
        ADD_FAILURE() << "a call on the main thread went through";
    } catch (const PerformancePrivilegedClientError& error) {
        EXPECT_EQ(error.errorCase(),
                  PerformancePrivilegedClientError::Case::invalidExecutionContext);
        EXPECT_EQ(error.description(), "Privileged XPC calls must run off the main thread.");
    }

    // The monitor's diagnostic, started from the main thread, runs off it.
    testing::TempDir evidence;
    const PerformancePrivilegedHelperMonitor monitor{installer_, diagnostics(), {evidence.path()}};
    auto snapshot = monitor.runDiagnosticInBackground(bundle_, 10);
    // A bounded wait that ends the test on failure, since get() on a future that is not ready
    // would block without limit.
    ASSERT_EQ(snapshot.wait_for(30s), std::future_status::ready);
    const auto completed = snapshot.get();
    EXPECT_EQ(completed.phase, PerformancePrivilegedHelperMonitorPhase::completed)
        << completed.message;
    EXPECT_TRUE(completed.diagnosticEvidenceURL);
    // Covers the whole life of the helper: none of the steps above, not even the pause, may have
    // made it write an error.
    EXPECT_EQ(testing::readFile(errors_), "");
}

TEST_F(HelperRoundTripTest, TheInstalledHelperTakesWhoMayConnectFromItsConfiguration) {
    // The file names this client; the environment names somebody else and is not used.
    writeConfiguration(platform::ipc_test::selfRequirement().text());
    platform::PeerRequirement stranger;
    // One above the current user id is somebody else by construction. If the helper followed the
    // environment, this client would be turned away as in the last test.
    stranger.uids = {::geteuid() + 1};
    {
        // The block ends the first helper before its sockets are removed and a second one is
        // started in the same run folder.
        auto helper = start(stranger.text());
        const auto result =
            std::async(std::launch::async, [&] { return diagnostics().run(bundle_, 10); }).get();
        EXPECT_EQ(result.outcome, PerformancePrivilegedHelperDiagnosticOutcome::healthy)
            << result.message;
    }
    // fs::remove reports a missing file by returning false, so it does not matter whether the
    // helper took its sockets away itself.
    fs::remove(runFolder_ + "/com.brivane.performance.privileged-helper.sock");
    fs::remove(runFolder_ + "/com.brivane.apps.privileged-helper.sock");

    // A file another user could have written admits nobody: the helper does not start.
    const std::string file =
        root_.path() + "/etc/brivane/com.brivane.performance.privileged-helper.conf";
    ::chmod(file.c_str(), 0666);
    // Built directly, as start() would count an early exit as a failure. The environment admits
    // this client, so the exit also shows that a refused file is not replaced by the variable.
    Helper refused(root_.path(), runFolder_, errors_, platform::ipc_test::selfRequirement().text());
    EXPECT_EQ(refused.exitStatus(30s), 78);
    EXPECT_EQ(testing::readFile(errors_),
              "Brivane privileged helper failed to start: The "
              "configuration file " +
                  file + " can be changed by other users.\n");
}

// No configuration file is written here, so the requirement from the environment is the one that
// applies.
TEST_F(HelperRoundTripTest, AHelperThatDoesNotAdmitThisClientIsAnXpcFailure) {
    platform::PeerRequirement stranger;
    stranger.uids = {::geteuid() + 1};
    // Starting still succeeds, because the probe in start() just opens a connection; the refusal
    // shows when the diagnostic makes its request.
    auto helper = start(stranger.text());
    const auto result =
        std::async(std::launch::async, [&] { return diagnostics().run(bundle_, 10); }).get();
    EXPECT_EQ(result.outcome, PerformancePrivilegedHelperDiagnosticOutcome::xpcFailed);
    EXPECT_FALSE(result.response);
    EXPECT_NE(result.message.find("com.brivane.performance.privileged-helper"), std::string::npos)
        << result.message;
}

}  // namespace
}  // namespace brivane
