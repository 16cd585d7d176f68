// The review page's actions that hold a step of their own: a category's Clean (the Trash
// is deleted permanently, so its Clean asks first and the question waits here until it
// is answered) and the answers to the restart confirmation. Main thread only; the page
// redraws on `changed`.
#pragma once

#include <optional>
#include <string>

#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "platform/core/signal.h"

namespace brivane {

class JunkCleanupViewModel;

// The removal of the category's selected files on the execution page: nothing when none
// of them can go to the file removal; otherwise raises the full-screen flag and requests
// the removal. True when it requested one.
bool cleanCategory(JunkCleanupViewModel& model, JunkCleanupManagerCategory category);

// Whether a card's Clean asks before it removes anything.
bool cleanAsksFirst(JunkCleanupManagerCategory category);

struct JunkCleanConfirmation {
    JunkCleanupManagerCategory category = JunkCleanupManagerCategory::trashBins;
    std::string title;
    std::string message;
    std::string cancelTitle;
    std::string confirmTitle;
    bool operator==(const JunkCleanConfirmation&) const = default;
};

class JunkReviewController {
  public:
    explicit JunkReviewController(JunkCleanupViewModel& model) : model_(model) {}

    // A card's Clean: at once, or a pending confirmation when the category asks first and
    // something would be removed.
    void clean(JunkCleanupManagerCategory category);
    const std::optional<JunkCleanConfirmation>& pendingCleanConfirmation() const {
        return pending_;
    }
    // Each clears the question before anything starts; confirming cleans what is selected
    // then.
    void confirmPendingClean();
    void cancelPendingClean();

    // The restart alert's buttons: each lowers the flag first; Restart then resets.
    void confirmRestart();
    void cancelRestart();

    // The pending confirmation came or went.
    platform::Signal<> changed;

  private:
    void setPending(std::optional<JunkCleanConfirmation> pending);

    JunkCleanupViewModel& model_;
    std::optional<JunkCleanConfirmation> pending_;
};

}  // namespace brivane
