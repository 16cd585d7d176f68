#include "app/preferences/preferences_view_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <semaphore>

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/diagnostics/tier2_diagnostics_store.h"
#include "platform/dispatch/main_queue.h"
#include "platform/process/workspace.h"
#include "platform/system/privacy_gate.h"
#include "scan/permission_manager.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Delayed work the test runs by hand, in the order it was scheduled.
struct ManualTimers {
    std::vector<std::pair<std::chrono::nanoseconds, std::function<void()>>> pending;

    PreferencesEnvironment::Scheduler scheduler() {
        return [this](std::chrono::nanoseconds delay, std::function<void()> work) {
            pending.emplace_back(delay, std::move(work));
        };
    }
    void fireFirst() {
        auto work = std::move(pending.front().second);
        pending.erase(pending.begin());
        work();
    }
};

class PreferencesViewModelTest : public ::testing::Test {
  protected:
    PreferencesEnvironment environment() {
        PreferencesEnvironment e;
        e.supportAddress = "help@example.com";
        e.diagnostics = {&recorder_, &store_, dir_ / "Logs/junk-removal-audit.jsonl", ""};
        e.permissions = &permissions_;
        e.after = timers_.scheduler();
        e.openURL = [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
        e.copyText = [this](const std::string& text) { copied_.push_back(text); };
        e.revealFile = [this](const std::string& path) { revealed_.push_back(path); };
        e.appVersion = [] { return AppVersion{"1.4.2", "87"}; };
        e.systemVersion = [] { return std::string("Debian GNU/Linux 12"); };
        return e;
    }
    void waitUntilBuilt(PreferencesViewModel& model) {
        ASSERT_TRUE(
            platform::runMainQueueUntil([&] { return !model.isBuildingDiagnostics(); }, 10s));
    }
    void writeSession() {
        fs::create_directories(store_.folderPath());
        std::ofstream(store_.sessionFilePath()) << "schemaVersion=1\nwrittenAt="
                                                << "2020-01-01T00:00:00Z"
                                                << "\nnotableCount=1\ntotalCount=2\n\nbody";
    }

    testing::TempDir dir_;
    Tier2DiagnosticsStore store_{dir_ / "Diagnostics"};
    JunkDiagnosticsRecorder recorder_{store_};
    PermissionManager permissions_{[](const std::string&) { return true; }};
    ManualTimers timers_;
    std::vector<std::string> opened_;
    std::vector<std::string> copied_;
    std::vector<std::string> revealed_;
};

struct GuardingGate : platform::PrivacyGate {
    bool guardsProtectedFolders() const override { return true; }
};

JunkRemovalExecutionReport oneRemoval() {
    JunkRemovalExecutionReport report;
    JunkRemovalExecutionItem item;
    item.url = platform::FileURL("/h/c/a");
    item.kind = JunkRemovalOutcomeKind::removed;
    report.itemOutcomes = {item};
    return report;
}

TEST_F(PreferencesViewModelTest, TheReportIsBuiltOffTheMainThreadWhileTheMainQueueRuns) {
    std::binary_semaphore release(0);
    std::atomic<bool> builtOnMain{true};
    PreferencesEnvironment e = environment();
    e.buildReport = [&](const DiagnosticsSources& sources, const DiagnosticsContext& context,
                        platform::WallTime now) {
        builtOnMain = platform::isMainThread();
        release.acquire();
        EXPECT_EQ(context.at("fullDiskAccess"), "granted");
        EXPECT_EQ(context.at("macOS"), "Debian GNU/Linux 12");
        return buildDiagnosticsPreview(sources, context, now);
    };
    PreferencesViewModel model(std::move(e));
    int changes = 0;
    auto counting = model.changed.connect([&] { ++changes; });

    model.buildDiagnosticsPreview();
    EXPECT_TRUE(model.isBuildingDiagnostics());
    EXPECT_FALSE(model.diagnosticsPayload());
    // The main queue keeps serving other work while the report is being built.
    bool ranMeanwhile = false;
    platform::mainQueue().async([&] { ranMeanwhile = true; });
    EXPECT_TRUE(platform::runMainQueueUntil([&] { return ranMeanwhile; }, 10s));
    EXPECT_TRUE(model.isBuildingDiagnostics());

    release.release();
    waitUntilBuilt(model);
    EXPECT_FALSE(builtOnMain);
    ASSERT_TRUE(model.diagnosticsPayload());
    EXPECT_EQ(model.diagnosticsPayload()->reportText, emptyDiagnosticsMessage());
    EXPECT_EQ(changes, 2);
    counting.disconnect();
}

TEST_F(PreferencesViewModelTest, ALaterPressSupersedesABuildStillRunning) {
    std::counting_semaphore<2> release(0);
    std::atomic<int> builds{0};
    PreferencesEnvironment e = environment();
    e.buildReport = [&](const DiagnosticsSources&, const DiagnosticsContext&, platform::WallTime) {
        const int number = ++builds;
        release.acquire();
        DiagnosticsPreviewPayload payload;
        payload.id = platform::Uuid::random();
        payload.reportText = "build " + std::to_string(number);
        return payload;
    };
    PreferencesViewModel model(std::move(e));
    model.buildDiagnosticsPreview();
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return builds == 1; }, 10s));
    model.buildDiagnosticsPreview();
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return builds == 2; }, 10s));
    release.release(2);
    waitUntilBuilt(model);
    ASSERT_TRUE(model.diagnosticsPayload());
    EXPECT_EQ(model.diagnosticsPayload()->reportText, "build 2");
}

TEST_F(PreferencesViewModelTest, ClearedIsShownOnlyWhenTheFilesAreGone) {
    PreferencesViewModel model(environment());
    // With nothing stored the purge is done at once, and says so.
    model.purgeDiagnosticsData();
    EXPECT_TRUE(model.didClearDiagnostics());
    timers_.fireFirst();
    writeSession();
    model.purgeDiagnosticsData();
    EXPECT_TRUE(model.didClearDiagnostics());
    EXPECT_FALSE(model.purgeFailure());
    EXPECT_FALSE(fs::exists(store_.sessionFilePath()));
    ASSERT_EQ(timers_.pending.size(), 1u);
    EXPECT_EQ(timers_.pending[0].first, PreferencesViewModel::kConfirmationDuration);
    timers_.fireFirst();
    EXPECT_FALSE(model.didClearDiagnostics());

    // The session file cannot go: no "Cleared", and the page says why.
    fs::create_directories(store_.sessionFilePath() + "/inside");
    model.purgeDiagnosticsData();
    EXPECT_FALSE(model.didClearDiagnostics());
    ASSERT_TRUE(model.purgeFailure());
    EXPECT_NE(model.purgeFailure()->find("Couldn't remove the diagnostic data: " +
                                         store_.sessionFilePath()),
              std::string::npos);
    EXPECT_TRUE(timers_.pending.empty());

    // Once it can go, the failure gives way to the confirmation.
    fs::remove_all(store_.sessionFilePath());
    model.purgeDiagnosticsData();
    EXPECT_TRUE(model.didClearDiagnostics());
    EXPECT_FALSE(model.purgeFailure());
}

TEST_F(PreferencesViewModelTest, TheFirstCopyPressEndsTheConfirmation) {
    PreferencesViewModel model(environment());
    model.copySupportAddress();
    model.copySupportAddress();
    EXPECT_EQ(copied_, (std::vector<std::string>{"help@example.com", "help@example.com"}));
    EXPECT_TRUE(model.didCopyEmail());
    ASSERT_EQ(timers_.pending.size(), 2u);
    timers_.fireFirst();
    EXPECT_FALSE(model.didCopyEmail());
}

TEST_F(PreferencesViewModelTest, ASavedReportIsRevealedMailedAndThenPurged) {
    recorder_.record(oneRemoval());
    recorder_.waitUntilPersisted();
    writeSession();
    PreferencesViewModel model(environment());
    model.buildDiagnosticsPreview();
    waitUntilBuilt(model);
    ASSERT_TRUE(model.diagnosticsPayload());
    const std::string text = model.diagnosticsPayload()->reportText;

    // A write that fails keeps the sheet, the reports and the file.
    model.saveDiagnosticsReport(dir_ / "no/such/folder/report.txt");
    ASSERT_TRUE(model.saveFailure());
    EXPECT_EQ(model.saveFailure()->rfind("The report could not be saved: ", 0), 0u);
    EXPECT_TRUE(model.diagnosticsPayload());
    EXPECT_EQ(recorder_.sessionReports().size(), 1u);
    EXPECT_TRUE(fs::exists(store_.sessionFilePath()));
    EXPECT_TRUE(revealed_.empty());
    EXPECT_TRUE(opened_.empty());

    const std::string path = dir_ / "brivane-diagnostics.txt";
    model.saveDiagnosticsReport(path);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_EQ(revealed_, std::vector<std::string>{path});
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0],
              "mailto:help@example.com?subject=Brivane%20cleanup%20diagnostics&body=Hi%2C%20I%"
              "20hit%20an%20issue%20with%20cleanup.%20The%20diagnostic%20report%20is%20highlight"
              "ed%20in%20Finder%20%E2%80%94%20please%20drag%20it%20in%20as%20an%20attachment%20b"
              "efore%20sending.%0A%0A%28What%20happened%3A%20%29");
    EXPECT_FALSE(model.diagnosticsPayload());
    EXPECT_FALSE(model.saveFailure());
    EXPECT_TRUE(recorder_.sessionReports().empty());
    EXPECT_FALSE(fs::exists(store_.sessionFilePath()));

    // The next export has nothing to show.
    model.buildDiagnosticsPreview();
    waitUntilBuilt(model);
    EXPECT_EQ(model.diagnosticsPayload()->reportText, emptyDiagnosticsMessage());
    model.closeDiagnosticsPreview();
    EXPECT_FALSE(model.diagnosticsPayload());
}

TEST_F(PreferencesViewModelTest, TheFeedbackMailCarriesVersionAndSystem) {
    PreferencesViewModel model(environment());
    model.composeFeedbackMail();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0],
              "mailto:help@example.com?subject=Brivane%20Feedback&body=%0A%0A--------------------"
              "%0AAutomatically%20included%20for%20troubleshooting%3A%0ABrivane%20version%3A%201."
              "4.2%20%2887%29%0ASystem%3A%20Debian%20GNU%2FLinux%2012");
}

TEST_F(PreferencesViewModelTest, ASettingsPaneOrMailThatNothingOpensIsToldInTheStatusLine) {
    enum class Press { settings, feedback };
    const struct Case {
        const char* name;
        std::vector<std::pair<Press, bool>> presses;  // each with whether anything opens it
        std::string address;
        std::optional<std::string> status;
    } cases[] = {
        {"settings opened", {{Press::settings, true}}, "help@example.com", std::nullopt},
        {"settings not opened",
         {{Press::settings, false}},
         "help@example.com",
         "Nothing on this computer could open the privacy settings. Open them from your "
         "system's settings, then come back here and recheck."},
        {"mail not opened",
         {{Press::feedback, false}},
         "help@example.com",
         "No mail application could open the feedback mail. Write to help@example.com "
         "instead."},
        {"no mail for an address that is none",
         {{Press::feedback, true}},
         "nobody",
         "The feedback mail could not be written: \"nobody\" is not a mail address."},
        {"a later success clears it",
         {{Press::settings, false}, {Press::feedback, true}},
         "help@example.com",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool opens = true;
        std::vector<std::string> opened;
        // The settings pane goes through the platform's opener, the mail through the page's.
        platform::ScopedURLOpener opener([&](const std::string& url) {
            opened.push_back(url);
            return opens;
        });
        PreferencesEnvironment e = environment();
        e.supportAddress = c.address;
        e.openURL = [&](const std::string& url) {
            opened.push_back(url);
            return opens;
        };
        PreferencesViewModel model(std::move(e));
        int changes = 0;
        auto counting = model.changed.connect([&] { ++changes; });
        for (const auto& [press, canOpen] : c.presses) {
            opens = canOpen;
            if (press == Press::settings) {
                model.openFullDiskAccessSettings();
            } else {
                model.composeFeedbackMail();
            }
        }
        EXPECT_EQ(model.statusMessage(), c.status);
        EXPECT_EQ(changes, static_cast<int>(c.presses.size()));
        counting.disconnect();
    }
}

TEST_F(PreferencesViewModelTest, TheAccessStatusFollowsTheProbe) {
    platform::ScopedPrivacyGate gate(std::make_shared<GuardingGate>());
    testing::ScopedHome home;
    home.dir().mkdir("Library/Safari");
    bool listable = false;
    PermissionManager permissions([&](const std::string&) { return listable; });
    PreferencesEnvironment e = environment();
    e.permissions = &permissions;
    PreferencesViewModel model(std::move(e));
    EXPECT_FALSE(model.hasFullDiskAccess());
    int changes = 0;
    auto counting = model.changed.connect([&] { ++changes; });
    listable = true;
    model.checkFullDiskAccess();
    EXPECT_TRUE(model.hasFullDiskAccess());
    EXPECT_GE(changes, 1);
    counting.disconnect();
}

}  // namespace
}  // namespace brivane
