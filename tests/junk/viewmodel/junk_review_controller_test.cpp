/*
 * Checks how a clean or a restart requested on the review screen reaches the view model: system
 * junk is removed at once, Trash only after a confirmation, and a request with nothing to remove
 * leaves the model as it was. Each test puts a hand-made scan result into a real
 * JunkCleanupViewModel, drives a JunkReviewController over it and reads the outcome back from
 * both. The virtual scheduler makes the steps visible: a clean that was accepted leaves its owner
 * lookup held, so a held count of 0 shows that no removal was requested.
 */
#include "junk/viewmodel/junk_review_controller.h"

#include <gtest/gtest.h>

#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk_test_support.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Category = JunkCleanupManagerCategory;
using Kind = JunkFileRemovalState::Case;
using testing::junkGroup;
using testing::junkLeaf;

// The review over a small tree; background work is held, so a requested removal shows as
// its owner lookup waiting, and the removal is stopped before it starts.
class JunkReviewControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Held before the model exists, so nothing the model sends to the background can run until
        // a test releases it.
        scheduler_->setBackgroundHeld(true);
        auto services = testing::quietServices(scheduler_);
        // Should a removal ever run, it finds nothing to remove.
        services.removalEnvironment.fileExists = [](const platform::FileURL&) { return false; };
        model_ = JunkCleanupViewModel::create(std::move(services));
    }
    void TearDown() override {
        // The reset comes before the draining, so the tasks released below find a model that has
        // already let go of its removal. The loop goes on until nothing is held, as a released
        // task may queue another.
        model_->resetScan();
        while (scheduler_->runOneHeldBackground()) {
        }
    }

    // Only a node with a path below the temporary directory; no file is created for it here.
    ScanNodePtr leaf(const std::string& name, bool selected = true) {
        return junkLeaf(name, 100, selected, dir_ / name);
    }
    void review(ScanNodeList system, ScanNodeList trash) {
        // Both groups are passed on even when a list is empty, so a test that fills only one
        // category still gets the usual two roots.
        model_->adoptScanResult(testing::resultWith(
            {junkGroup("System Junk", std::move(system)), junkGroup("Trash", std::move(trash))}));
        scheduler_->runUntilIdle();
    }
    // Lets the held owner lookup run; the removal then starts and is held in turn.
    void runOwnerLookup() {
        // A failed ASSERT leaves only this helper, not the calling test, so callers still check
        // the removal state themselves.
        ASSERT_TRUE(scheduler_->runOneHeldBackground());
        scheduler_->runUntilIdle();
    }

    testing::TempDir dir_;
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    // Declared last and so destroyed first, while the scheduler and the directory are still there.
    std::shared_ptr<JunkCleanupViewModel> model_;
};

TEST_F(JunkReviewControllerTest, SystemJunkCleanRemovesEverySelectedLeafAtOnceInTreeOrder) {
    // Selected, sized and with a path like the ordinary leaves; the runtime ID alone sets it apart
    // and keeps it out of the file removal.
    auto runtime = makeScanNode({.name = "iOS 17 runtime",
                                 .path = dir_ / "runtime",
                                 .size = 100,
                                 .isDefaultSelected = true,
                                 .simctlRuntimeID = "com.apple.runtime"});
    auto pathless = makeScanNode({.name = "nowhere", .size = 5, .isDefaultSelected = true});
    review({junkGroup("Caches", {junkGroup("Deep", {leaf("a"), leaf("skip", false)}), leaf("b")}),
            junkGroup("Logs", {leaf("c"), runtime, pathless})},
           {});
    JunkReviewController controller(*model_);
    controller.clean(Category::systemJunk);

    EXPECT_FALSE(controller.pendingCleanConfirmation());
    // Already true while the owner lookup is still held: the screen changes with the request, not
    // with the first removed file.
    EXPECT_TRUE(model_->junkExecutionFullScreen());
    runOwnerLookup();
    const JunkFileRemovalState& state = model_->junkFileRemovalState();
    ASSERT_EQ(state.kind, Kind::running);
    EXPECT_EQ(state.category, Category::systemJunk);
    EXPECT_EQ(state.total, 3);  // a, b, c: no unselected, runtime or pathless leaf
    // Deep comes before b inside Caches, so a depth-first walk meets a first.
    EXPECT_EQ(state.activeName, "a");
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::execution);
}

// The three reasons a leaf is passed over (a runtime ID, no path, not selected) make up the whole
// tree. For Trash this also means that no question is asked when there would be nothing to delete.
TEST_F(JunkReviewControllerTest, CleanWithNothingRemovableChangesNothing) {
    auto runtime = makeScanNode({.name = "runtime",
                                 .path = dir_ / "runtime",
                                 .size = 100,
                                 .isDefaultSelected = true,
                                 .simctlRuntimeID = "com.apple.runtime"});
    auto pathless = makeScanNode({.name = "nowhere", .size = 5, .isDefaultSelected = true});
    review({junkGroup("Odds", {runtime, pathless, leaf("off", false)})}, {leaf("t", false)});
    JunkReviewController controller(*model_);
    controller.clean(Category::systemJunk);
    controller.clean(Category::trashBins);

    EXPECT_FALSE(model_->junkExecutionFullScreen());
    EXPECT_FALSE(controller.pendingCleanConfirmation());
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 0u);
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::review);
}

TEST_F(JunkReviewControllerTest, TrashCleanAsksFirstAndRemovesOnlyOnConfirmation) {
    review({}, {leaf("old.zip"), leaf("photo.jpg")});
    JunkReviewController controller(*model_);
    int changes = 0;
    auto connection = controller.changed.connect([&] { ++changes; });

    controller.clean(Category::trashBins);
    ASSERT_TRUE(controller.pendingCleanConfirmation());
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(*controller.pendingCleanConfirmation(),
              (JunkCleanConfirmation{Category::trashBins, "Remove Trash",
                                     "Selected Trash items will be permanently deleted. This "
                                     "bypasses Trash, so they cannot be recovered from Trash "
                                     "afterward.",
                                     "Cancel", "Permanently Delete"}));
    EXPECT_FALSE(model_->junkExecutionFullScreen());
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 0u);

    controller.cancelPendingClean();
    EXPECT_FALSE(controller.pendingCleanConfirmation());
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 0u);

    controller.clean(Category::trashBins);
    controller.confirmPendingClean();
    EXPECT_FALSE(controller.pendingCleanConfirmation());
    EXPECT_TRUE(model_->junkExecutionFullScreen());
    // One change for each step: the first question, its cancelling, the second question and its
    // confirmation.
    EXPECT_EQ(changes, 4);
    runOwnerLookup();
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::running);
    EXPECT_EQ(model_->junkFileRemovalState().total, 2);
}

// The question stores no list of files: the selection is read again on confirming, so an item
// deselected in between is not deleted.
TEST_F(JunkReviewControllerTest, TrashConfirmationTakesTheSelectionAtConfirmTime) {
    auto photo = leaf("photo.jpg");
    review({}, {photo});
    JunkReviewController controller(*model_);
    controller.clean(Category::trashBins);
    ASSERT_TRUE(controller.pendingCleanConfirmation());
    // The test shares this node with the adopted tree, so the change reaches the model without a
    // new scan.
    photo->setIsSelected(false);
    controller.confirmPendingClean();
    EXPECT_FALSE(model_->junkExecutionFullScreen());
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 0u);
}

TEST_F(JunkReviewControllerTest, RestartCancelKeepsEverythingAndRestartResetsAfterLowering) {
    review({leaf("a")}, {});
    JunkReviewController controller(*model_);
    model_->setRestartConfirmationPresented(true);
    controller.cancelRestart();
    EXPECT_FALSE(model_->isRestartConfirmationPresented());
    EXPECT_EQ(model_->state(), JunkCleanupState::review());
    // The count shows that the scanned tree survived the cancelling, not just the state.
    EXPECT_EQ(model_->itemCount(Category::systemJunk), 1);

    model_->setRestartConfirmationPresented(true);
    controller.confirmRestart();
    EXPECT_FALSE(model_->isRestartConfirmationPresented());
    EXPECT_EQ(model_->state(), JunkCleanupState::idle());
    EXPECT_TRUE(model_->result().rootNodes.empty());
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::idle);
}

}  // namespace
}  // namespace brivane
