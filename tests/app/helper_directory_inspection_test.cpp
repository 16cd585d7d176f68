// The junk scan's system caches measured through the real helper process: a folder this
// user cannot read is sized by the helper while it is registered, and left out, with the
// helper never asked, while it is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "app/helper_registration.h"
#include "applications/uninstall/privileged_file_remover_client.h"
#include "junk/scan/junk_scan_task_list.h"
#include "junk/scan/system_location_scan_tasks.h"
#include "platform/ipc_test_support.h"
#include "support/helper_process.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

// Each name with ".sock" after it is a socket the test expects in the helper's run directory.
constexpr const char* kApps = "com.brivane.apps.privileged-helper";
constexpr const char* kPerformance = "com.brivane.performance.privileged-helper";

// A registration that reports one fixed status and counts how often it is asked for, so a test can
// choose what the scan sees and check that it looked.
class ReportedRegistration final : public HelperRegistration {
  public:
    explicit ReportedRegistration(Status status) : status_(status) {}
    Status currentStatus() override {
        ++asked;
        return status_;
    }
    void registerHelper() override {}
    bool unregisterHelperWhenIdle() override { return true; }
    std::optional<std::int64_t> queryHelperVersion() override { return 2; }
    // Raised on the thread that runs the scan and read on the test's own.
    std::atomic<int> asked{0};

  private:
    Status status_;
};

TEST(HelperDirectoryInspection, SystemCachesThisUserCannotReadAreSizedByTheRegisteredHelper) {
#ifndef BRIVANE_HELPER_HAS_TEST_OPTIONS
    // GTEST_SKIP returns from the test, so no helper is started without the two test options it
    // needs below.
    GTEST_SKIP() << "brivane-helper was built without its test options";
#endif
    testing::ScopedSystemRoot root;
    testing::ScopedHome home;
    testing::TempDir run, logs;
    ::chmod(run.path().c_str(), 0755);
    // 10000 + 5000 bytes make the 15000 expected below. The second file lies one folder down, so a
    // measurement that does not descend misses its 5000.
    root.dir().write("Library/Caches/com.example.rootonly/a.cache", std::string(10000, 'a'));
    root.dir().write("Library/Caches/com.example.rootonly/b/b.cache", std::string(5000, 'b'));
    root.dir().write("Library/Caches/com.example.open/c.cache", std::string(3000, 'c'));
    const std::string log = logs.path() + "/helper.err";

    // The run directory given here is also the one the client's transport gets; if they differed,
    // the client would look for its socket in the wrong place.
    testing::HelperProcess helper(
        BRIVANE_HELPER_EXECUTABLE,
        {"--brivane-test-run-directory=" + run.path(), "--brivane-test-system-root=" + root.path()},
        {{"BRIVANE_HELPER_CLIENT_REQUIREMENT", platform::ipc_test::selfRequirement().text()},
         {"HOME", home.path()},
         {"XDG_DATA_HOME", std::nullopt}},
        log);
    ASSERT_TRUE(helper.waitUntilServing(
        {run.path() + "/" + kApps + ".sock", run.path() + "/" + kPerformance + ".sock"}))
        << testing::readFile(log);
    // One client serves all four scans. The helper is a child of this process, so the transport is
    // given this process's own user id.
    const auto client = std::make_shared<PrivilegedFileRemoverClient>(
        10.0, appsHelperSocketTransport({run.path(), ::geteuid()}));
    const auto rootOnly = root.path() + "/Library/Caches/com.example.rootonly";
    // Runs one scan under the given status and returns its items with the number of status
    // queries. The factory has to be set before the context is built, as the context's inspector
    // comes from it.
    const auto scan = [&](HelperRegistration::Status status) {
        auto registration = std::make_shared<ReportedRegistration>(status);
        setPrivilegedDirectoryInspectorFactory(helperDirectoryInspection(registration, client));
        // What every junk scan is built over.
        const JunkScanContext context;
        // The predicate plays the part of the permission check: the files are this user's own, but
        // it answers false for the one folder, which sends that folder to the inspector.
        SystemCacheScanTask task(context.privilegedInspector, DefaultFilesystemAdapter::shared(),
                                 [&](const std::string& path) { return path != rootOnly; });
        // The task already has its inspector, so clearing the factory does not affect this scan
        // and leaves nothing set for later tests.
        setPrivilegedDirectoryInspectorFactory({});
        // As the junk engine runs it: off the main thread, where the client may wait.
        auto items = std::async(std::launch::async, [&] { return task.scan({}); }).get();
        // Read after get() has returned, when the scan can raise the count no further.
        return std::make_pair(items, registration->asked.load());
    };

    const auto [registered, askedWhileRegistered] = scan(HelperRegistration::Status::enabled);
    ASSERT_EQ(registered.size(), 2u) << testing::readFile(log);
    // The order of the two items is left open; the assertion after this catches the case where
    // neither is the folder wanted.
    const auto& measured = registered[0].url.path() == rootOnly ? registered[0] : registered[1];
    ASSERT_EQ(measured.url.path(), rootOnly);
    // A lower bound, because a size counted in disk blocks can exceed the bytes written.
    EXPECT_GE(measured.size, 15000);
    EXPECT_TRUE(measured.requiresPrivilegedRemoval);
    EXPECT_FALSE(measured.isDefaultSelected);
    EXPECT_EQ(askedWhileRegistered, 1);
    // The test process could read these files itself, so the size alone does not show who measured
    // them; the reason in the helper's log does.
    EXPECT_NE(testing::readFile(log).find("reason=systemcache:com.example.rootonly"),
              std::string::npos)
        << testing::readFile(log);

    // The helper is still running in these rounds, so only the status can keep the folder out. It
    // is dropped altogether, not listed with a size of zero.
    for (const auto status :
         {HelperRegistration::Status::notRegistered, HelperRegistration::Status::requiresApproval,
          HelperRegistration::Status::unavailable}) {
        const auto [items, asked] = scan(status);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].url.path(), root.path() + "/Library/Caches/com.example.open");
        EXPECT_EQ(asked, 1);
    }
    // The last scan cleared the factory, so this inspector has no helper behind it and has to say
    // so in its result.
    EXPECT_EQ(makePrivilegedDirectoryInspector()("/x", "systemcache:x").helperUnavailable, true);
}

}  // namespace
}  // namespace brivane
