// The running-application prompt in the real window: a junk removal whose files belong to
// a running application (a made-up process list) puts the gate's question on the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/kit/frame_clock.h"
#include "app/kit/overlay_host.h"
#include "app/main_window.h"
#include "app/running_app_gate_prompt.h"
#include "app/settings/running_app_prompt.h"
#include "app_test_application.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/running_app_ownership.h"
#include "junk/viewmodel/junk_test_support.h"
#include "shared/running_app_gate.h"
#include "smartcare/smart_care_test_support.h"
#include "support/temp_dir.h"

namespace brivane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const RemovalClassification kJunk{RemovalContentClass::regenerableJunk,
                                  Recoverability::systemRegenerates, RemovalReason::userCache,
                                  ClassificationConfidence::high};

class RunningAppPromptWindowTest : public ::testing::Test {
  protected:
    RunningAppPromptWindowTest() {
        testing::application();
        kit::FrameClock::shared().freeze(1000);
        control_.add("com.example.Editor", 4242);
        for (const char* owner : {"com.example.Editor", "org.example.tool"}) {
            fs::create_directories(cache(owner));
            std::ofstream(cache(owner) + "/data.cache") << "cached";
        }
        auto services = brivane::testing::quietServices(scheduler_);
        services.runningAppOwners = [this](const std::vector<std::string>& paths) {
            return runningAppOwnersForPaths(paths, [this] { return processes_; });
        };
        services.gate = gate_;
        services.removalEnvironment = JunkRemovalExecutorEnvironment::live();
        services.removalEnvironment.auditSink = std::make_shared<JunkRemovalAuditStore>(
            home_.path() + "/journal.jsonl", [] { return std::string("salt"); });
        services.removalEnvironment.owningAppIsRunning = [this](const platform::FileURL& url) {
            return url.path().find("com.example.Editor") != std::string::npos &&
                   !control_.instances("com.example.Editor").empty();
        };
        model_ = JunkCleanupViewModel::create(std::move(services));

        MainWindowServices s;
        s.arguments = {"brivane"};
        s.windowCreated = [this](MainWindow& window) {
            installRunningAppGatePrompt(window, gate_);
        };
        window_ = std::make_unique<MainWindow>(std::move(s));
        window_->show();
        QApplication::setActiveWindow(window_.get());
        settle();
    }
    ~RunningAppPromptWindowTest() override {
        window_.reset();
        gate_->dismiss();
        scheduler_->advance(1h);
        kit::FrameClock::shared().unfreeze();
    }

    std::string cache(const std::string& owner) const {
        return home_.path() + "/Library/Caches/" + owner;
    }
    JunkFileRemovalTarget target(const std::string& owner) const {
        return {platform::Uuid::random(), cache(owner) + "/data.cache", owner, 6, kJunk};
    }
    // The removal's turns on its clock, the window's on the main thread, and the fades.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            scheduler_->runUntilIdle();
            QApplication::processEvents();
            kit::FrameClock::shared().advance(1.0);
        }
        QApplication::processEvents();
    }
    settings::RunningAppCleanupModal* card() const {
        return qobject_cast<settings::RunningAppCleanupModal*>(window_->overlays()->topCard());
    }
    // Asks for the removal of both caches and waits for the question.
    void removeBothCaches() {
        model_->setJunkExecutionFullScreen(true);
        model_->requestJunkRemoval({target("com.example.Editor"), target("org.example.tool")},
                                   JunkCleanupManagerCategory::systemJunk);
        settle();
    }
    void tabTo(const QString& name) {
        for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != name; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(card()->isAncestorOf(QApplication::focusWidget()));
        }
        ASSERT_EQ(QApplication::focusWidget()->objectName(), name);
    }
    void finishRemoval() {
        scheduler_->advanceUntil([this] { return !model_->isJunkFileRemovalBusy(); }, 1min);
        settle();
    }

    brivane::testing::ScopedHome home_;
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    brivane::testing::FakeAppControl control_;
    std::vector<RunningRegularApplication> processes_ = {{"com.example.Editor", "Editor"}};
    std::shared_ptr<RunningAppGate> gate_ =
        std::make_shared<RunningAppGate>(*scheduler_, control_, [] { return false; });
    std::shared_ptr<JunkCleanupViewModel> model_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(RunningAppPromptWindowTest, ARemovalThatMeetsARunningOwnerAsksInTheWindow) {
    EXPECT_EQ(card(), nullptr);
    removeBothCaches();
    ASSERT_TRUE(gate_->prompt());
    ASSERT_NE(card(), nullptr);
    EXPECT_TRUE(card()->isVisible());
    ASSERT_EQ(card()->rows().size(), 1u);
    EXPECT_EQ(card()->rows().front()->owner().displayName, "Editor");
    EXPECT_FALSE(window_->content()->isEnabled());
    EXPECT_TRUE(fs::exists(cache("org.example.tool") + "/data.cache"));  // nothing gone yet
    const auto folder = fs::path(BRIVANE_TEST_ARTIFACTS);
    fs::create_directories(folder);
    EXPECT_TRUE(window_->centralWidget()->grab().save(
        QString::fromStdString((folder / "shell_running_app_prompt.png").string()), "PNG"));

    // Tab goes round the card and never out of it.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(card()->isAncestorOf(QApplication::focusWidget()));
    tabTo(QStringLiteral("skip"));
    tabTo(QStringLiteral("cancel"));
    QTest::mouseClick(card()->findChild<QAbstractButton*>(QStringLiteral("skip")), Qt::LeftButton);
    EXPECT_FALSE(gate_->prompt());
    finishRemoval();
    EXPECT_EQ(card(), nullptr);
    EXPECT_TRUE(window_->content()->isEnabled());
    // Skip Running: the running editor's cache stays, the other goes.
    EXPECT_TRUE(fs::exists(cache("com.example.Editor") + "/data.cache"));
    EXPECT_FALSE(fs::exists(cache("org.example.tool") + "/data.cache"));
}

TEST_F(RunningAppPromptWindowTest, ReturnPressesTheFocusedButton) {
    removeBothCaches();
    ASSERT_NE(card(), nullptr);
    tabTo(QStringLiteral("skip"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(gate_->prompt());
    finishRemoval();
    EXPECT_EQ(card(), nullptr);
    EXPECT_TRUE(fs::exists(cache("com.example.Editor") + "/data.cache"));
    EXPECT_FALSE(fs::exists(cache("org.example.tool") + "/data.cache"));
}

TEST_F(RunningAppPromptWindowTest, ARowsQuitShowsQuittingThenTheCheckMark) {
    removeBothCaches();
    ASSERT_NE(card(), nullptr);
    QTest::mouseClick(card()->rows().front()->quitButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(card()->rows().front()->status(), settings::RunningAppOwnerRow::Status::pending);
    EXPECT_EQ(gate_->quitPending(), (std::set<std::string>{"com.example.Editor"}));
    control_.end(4242);
    scheduler_->advance(1s);  // the gate sees it gone
    settle();
    EXPECT_EQ(card()->rows().front()->status(), settings::RunningAppOwnerRow::Status::quit);
}

TEST_F(RunningAppPromptWindowTest, EscapeCancelsThePromptAndRemovesNothing) {
    removeBothCaches();
    ASSERT_NE(card(), nullptr);
    tabTo(QStringLiteral("quitAllAndClean"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(gate_->prompt());
    finishRemoval();
    EXPECT_EQ(card(), nullptr);
    EXPECT_TRUE(window_->content()->isEnabled());
    EXPECT_FALSE(model_->junkExecutionFullScreen());
    EXPECT_TRUE(fs::exists(cache("com.example.Editor") + "/data.cache"));
    EXPECT_TRUE(fs::exists(cache("org.example.tool") + "/data.cache"));
}

}  // namespace
}  // namespace brivane::app
