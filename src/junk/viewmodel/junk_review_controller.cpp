/*
 * Turns a click on Clean into a removal request, directly or by way of a question held in
 * pending_. For a category that asks first the selection is read twice: once to word the question,
 * and again on confirmation, when cleanCategory builds the list that is requested. The pending
 * question is changed through setPending alone.
 */
#include "junk/viewmodel/junk_review_controller.h"

#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk/viewmodel/junk_review_texts.h"

namespace brivane {

bool cleanCategory(JunkCleanupViewModel& model, JunkCleanupManagerCategory category) {
    std::vector<JunkFileRemovalTarget> targets =
        selectedFileRemovalTargets(model.rootNodes(category));
    if (targets.empty())
        return false;
    // Raised only past the empty check, so a click with nothing to remove leaves the page as it
    // was.
    model.setJunkExecutionFullScreen(true);
    model.requestJunkRemoval(std::move(targets), category);
    return true;
}

bool cleanAsksFirst(JunkCleanupManagerCategory category) {
    return category == JunkCleanupManagerCategory::trashBins;
}

void JunkReviewController::clean(JunkCleanupManagerCategory category) {
    if (!cleanAsksFirst(category)) {
        cleanCategory(model_, category);
        return;
    }
    // Nothing to delete, nothing to ask.
    const std::vector<JunkFileRemovalTarget> targets =
        selectedFileRemovalTargets(model_.rootNodes(category));
    if (targets.empty())
        return;
    setPending(JunkCleanConfirmation{
        category, removalConfirmationTitle(category),
        removalConfirmationDescription(category, false, trashShare(targets)),
        removalConfirmationCancelTitle(), removalConfirmationConfirmTitle(category)});
}

void JunkReviewController::confirmPendingClean() {
    if (!pending_)
        return;
    // Copied out first: setPending(std::nullopt) destroys the confirmation that pending_ holds.
    const JunkCleanupManagerCategory category = pending_->category;
    setPending(std::nullopt);
    cleanCategory(model_, category);
}

void JunkReviewController::cancelPendingClean() {
    setPending(std::nullopt);
}

void JunkReviewController::confirmRestart() {
    model_.setRestartConfirmationPresented(false);
    model_.resetScan();
}

void JunkReviewController::cancelRestart() {
    model_.setRestartConfirmationPresented(false);
}

void JunkReviewController::setPending(std::optional<JunkCleanConfirmation> pending) {
    // The comparison covers each field, so cancelling with nothing pending sends no signal.
    if (pending_ == pending)
        return;
    pending_ = std::move(pending);
    changed.send();
}

}  // namespace brivane
