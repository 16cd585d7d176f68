/*
 * Runs a JunkCleanupViewModel through whole scans on a virtual clock, with a fake engine in place
 * of the disk scan. SetUp hands the engine, the clock and an access flag to the model as services,
 * so a test steers a scan by changing those members. Most tests let the engine run inside
 * advance(). The gated ones hold it on a worker thread, so that the test can act while the scan is
 * under way; there startGatedScan must come first and finishGatedScan after it.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk_test_support.h"
#include "scan/cancellation_error.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using State = JunkCleanupState;

// An engine that reports two paths, then waits until the test lets it finish; it throws
// a cancellation when its token is cancelled before it starts, as the real one does.
struct FakeEngine {
    // A promise can be fulfilled once, so the gate serves one run; a second gated run would throw
    // from set_value.
    std::promise<void> entered;
    std::promise<void> release;
    // Initialised from release, so it has to stay declared after it.
    std::shared_future<void> released = release.get_future().share();
    bool gated = false;
    std::optional<std::string> failure;
    ScanEngineResult found;
    int runs = 0;

    // The callback keeps a pointer to this engine, so the engine must stay in place and outlive
    // the services that hold the callback.
    JunkCleanupServices::ScanRunner runner() {
        return [this](const ScanProgress& progress,
                      const std::shared_ptr<ScanCancellationToken>& token) {
            // Counted before the token check, so a run that is cancelled at once still shows up in
            // runs.
            ++runs;
            if (token->isCancelled())
                throw CancellationError();
            progress("/Users/me/Library/Caches/a");
            progress("/Users/me/Library/Caches/b");
            // The gate comes after both paths, so a test woken by entered knows they were
            // reported. The token is not looked at again, so a scan cancelled while held still
            // returns found.
            if (gated) {
                entered.set_value();
                released.wait();
            }
            if (failure)
                throw Error(*failure);
            return found;
        };
    }
};

class JunkScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One root group lets a test tell this result from an empty one by its root count.
        engine_.found = testing::resultWith(
            {testing::junkGroup("System Junk", {testing::junkLeaf("a", 10, true)})});
        auto services = testing::quietServices(scheduler_);
        services.runFullScan = engine_.runner();
        // Reads the member at each call, so a test can withdraw access after SetUp.
        services.checkFullDiskAccess = [this] { return access_; };
        model_ = JunkCleanupViewModel::create(std::move(services));
        changes_ = model_->objectWillChange().connect([this] { ++changeCount_; });
    }
    void TearDown() override {
        // Destroying a joinable std::thread ends the process. After finishGatedScan there is
        // nothing left to join.
        if (worker_.joinable())
            worker_.join();
    }

    // Starts the scan with the engine held on a worker thread, past its two paths.
    void startGatedScan() {
        engine_.gated = true;
        // Without the hold, advance() would run the engine on the test's own thread, which would
        // then wait for a release that only it can give.
        scheduler_->setBackgroundHeld(true);
        model_->startScan();
        // Long enough to pass the start delay, so the engine job is now queued but not running.
        scheduler_->advance(300ms);
        ASSERT_EQ(scheduler_->heldBackgroundCount(), 1u);
        worker_ = std::thread([this] { scheduler_->runOneHeldBackground(); });
        engine_.entered.get_future().wait();
    }
    void finishGatedScan() {
        engine_.release.set_value();
        // Joining before the scheduler runs means the engine's outcome is already handed over when
        // runUntilIdle delivers it.
        worker_.join();
        scheduler_->runUntilIdle();
    }

    // Members are destroyed in reverse order: the connection goes before the model, and the model
    // before the engine and flag its callbacks point to.
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    FakeEngine engine_;
    bool access_ = true;
    std::shared_ptr<JunkCleanupViewModel> model_;
    platform::ScopedConnection changes_;
    int changeCount_ = 0;
    std::thread worker_;
};

TEST_F(JunkScanTest, WithoutFullDiskAccessTheStateAsksForItAndNoTaskStarts) {
    access_ = false;
    // Opened first to show that startScan closes the manager even when it is refused.
    model_->openManager(JunkCleanupManagerCategory::trashBins);
    model_->startScan();
    EXPECT_EQ(model_->state(), State::permissionRequired());
    EXPECT_FALSE(model_->isScanRunning());
    EXPECT_FALSE(model_->managerCategory());
    EXPECT_TRUE(model_->result().rootNodes.empty());
    // Well past the start delay, so a scan that had been queued would have raised runs.
    scheduler_->advance(5s);
    EXPECT_EQ(engine_.runs, 0);
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::idle);
}

TEST_F(JunkScanTest, TheNoticeAfterAChangeReadsTheNewStateOncePerTurnWithItsAnimation) {
    std::vector<State> seen;
    std::vector<std::optional<Animation>> animations;
    platform::ScopedConnection watch =
        model_->objectDidChange().connect([&](const std::optional<Animation>& animation) {
            seen.push_back(model_->state());
            animations.push_back(animation);
        });
    model_->openManager(JunkCleanupManagerCategory::trashBins);
    model_->startScan();  // plain writes, then the animated state
    // Nothing is delivered inside startScan itself; the notice waits for the scheduler's next
    // turn.
    EXPECT_TRUE(seen.empty());
    scheduler_->runUntilIdle();
    // Closing the manager and changing the state give one notice, not two. It reads preparing, as
    // runUntilIdle does not carry the clock past the start delay.
    EXPECT_EQ(seen, (std::vector<State>{State::preparing()}));
    EXPECT_EQ(animations,
              (std::vector<std::optional<Animation>>{Animation::springWith(0.55, 0.85)}));
    EXPECT_FALSE(model_->managerCategory());
}

TEST_F(JunkScanTest, AScanRunsAfterTheDelayShowsItsPathsAndEndsInReview) {
    startGatedScan();
    EXPECT_EQ(model_->state(), State::preparing());
    model_->startScan();  // ignored while one runs
    // Gives the path timer time to tick. Both paths are waiting by then, and the newest, ending in
    // b, is the one shown.
    scheduler_->advance(100ms);
    EXPECT_EQ(model_->state(), State::scanning("/Users/me/Library/Caches/b"));
    EXPECT_EQ(model_->currentDisplayPath(), "/Users/me/Library/Caches/b");
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::scanning);

    // The same newest path is not published again on every tick.
    const int before = changeCount_;
    scheduler_->advance(1s);
    EXPECT_EQ(changeCount_, before);

    finishGatedScan();
    EXPECT_EQ(model_->state(), State::review());
    EXPECT_EQ(model_->currentDisplayPath(), "");
    EXPECT_EQ(model_->result().rootNodes.size(), 1u);
    EXPECT_FALSE(model_->isScanRunning());
    EXPECT_EQ(engine_.runs, 1);
    // The timer may still be pending when the result lands, so it gets one more interval to end.
    scheduler_->advance(100ms);
    EXPECT_EQ(scheduler_->pendingTimerCount(), 0u) << "the path timer stopped";
}

TEST_F(JunkScanTest, CancelBeforeTheDelayEndsCancelledWithAnEmptyResult) {
    model_->startScan();
    scheduler_->advance(100ms);
    model_->cancelScan();
    // The clock reaches 600ms in all, past the start delay. The background is not held here, so
    // the engine runs within this call and throws on the cancelled token.
    scheduler_->advance(500ms);
    EXPECT_EQ(engine_.runs, 1) << "the engine still starts and sees the cancelled token";
    EXPECT_EQ(model_->state(), State::cancelled());
    EXPECT_TRUE(model_->result().rootNodes.empty());
    EXPECT_FALSE(model_->isScanRunning());
}

TEST_F(JunkScanTest, CancelMidScanKeepsThePartialFindings) {
    startGatedScan();
    scheduler_->advance(100ms);
    model_->cancelScan();
    EXPECT_EQ(model_->currentDisplayPath(), "");
    // Cancelling clears the path at once, but the state stays scanning until the engine returns.
    EXPECT_EQ(model_->state().kind, State::Case::scanning);
    finishGatedScan();
    EXPECT_EQ(model_->state(), State::cancelled());
    EXPECT_EQ(model_->result().rootNodes.size(), 1u);
    EXPECT_TRUE(model_->hasActiveSession());
    EXPECT_FALSE(model_->showsHeroButton());
}

TEST_F(JunkScanTest, ALateResultAfterResetIsDropped) {
    startGatedScan();
    model_->resetScan();
    EXPECT_EQ(model_->state(), State::idle());
    finishGatedScan();
    scheduler_->advance(1s);
    EXPECT_EQ(model_->state(), State::idle());
    EXPECT_TRUE(model_->result().rootNodes.empty());
    EXPECT_EQ(model_->currentDisplayPath(), "");

    // A fresh scan goes ahead after the reset.
    engine_.gated = false;
    // The engine's gate is spent, so this run goes ungated, and with the hold lifted its job runs
    // inside advance().
    scheduler_->setBackgroundHeld(false);
    model_->startScan();
    scheduler_->advance(1s);
    EXPECT_EQ(model_->state(), State::review());
}

TEST_F(JunkScanTest, AnEngineErrorFailsWithItsMessage) {
    engine_.failure = "disk went away";
    model_->startScan();
    scheduler_->advance(1s);
    EXPECT_EQ(model_->state(), State::failed("disk went away"));
    EXPECT_FALSE(model_->hasActiveSession());
    EXPECT_TRUE(model_->showsHeroButton());
    // A failure is shown on the review screen, although it is no active session and brings the
    // hero button back.
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::review);
}

TEST_F(JunkScanTest, PredicatesFollowTheState) {
    struct Row {
        State state;
        bool active;
        bool hero;
        JunkCleanupScreen screen;
    };
    // Reached through the model's own operations, then read.
    access_ = false;
    model_->startScan();
    const std::vector<Row> rows = {
        {State::permissionRequired(), true, false, JunkCleanupScreen::idle},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(model_->state(), row.state);
        EXPECT_EQ(model_->hasActiveSession(), row.active);
        EXPECT_EQ(model_->showsHeroButton(), row.hero);
        EXPECT_EQ(model_->screen(), row.screen);
    }
    model_->resetScan();
    EXPECT_FALSE(model_->hasActiveSession());
    EXPECT_TRUE(model_->showsHeroButton());
    model_->setJunkExecutionFullScreen(true);
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::idle)
        << "the full-screen flag alone does not show the execution page";
}

}  // namespace
}  // namespace brivane
