// The junk manager's view state and what its controls do: the node in focus, sort and
// search with their focus rules, the selection commands of the rail, the node list and
// the file table (with the confirmation before a select-all that would take personal
// data), the footer, the split of a Remove into files, simulator runtimes and universal
// binaries with one confirmation, the chain of the kinds of a scoped request, and which
// card lies over the manager. Everything found and selected lives in the view model and
// the findings tree; this keeps only what the screen needs between redraws.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/core/animation.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_manager_rules.h"
#include "junk/viewmodel/junk_removal_card_texts.h"
#include "platform/core/signal.h"
#include "platform/core/uuid.h"

namespace brivane {

// What a host gives the manager.
struct JunkManagerOptions {
    // When set, Back (and the completion button) call it instead of closing the manager.
    std::function<void()> onClose;
    bool showsCategoryRail = false;
    // The cleanup diagnostics entry in the header.
    bool showsDiagnosticsEntry = false;
    // When set, the footer button shows it and closes instead of removing.
    std::optional<std::string> completionTitle;
};

// The cards over the manager, one at a time; the lower layers (binaries, runtimes) may
// show together.
struct JunkManagerFileConfirmation {
    JunkCleanupManagerCategory category;
    std::vector<JunkFileRemovalTarget> targets;
};
struct JunkManagerSafeRemovalConfirmation {
    std::vector<UniversalBinaryRemovalTarget> targets;
};
struct JunkManagerRuntimeConfirmation {
    std::vector<SimulatorRuntimeRemovalTarget> targets;
};
struct JunkManagerScopedConfirmation {
    JunkScopedRemovalRequest request;
};
struct JunkManagerFileProgress {
    JunkFileRemovalState state;
};
struct JunkManagerFileResult {
    JunkFileRemovalReport report;
};
struct JunkManagerLowerLayers {
    enum class Binary { none, removalProgress, removalResult, recovery, backupProgress, message };
    enum class Runtime { none, progress, result };
    Binary binary = Binary::none;
    Runtime runtime = Runtime::none;
    // The backup operation's card texts.
    std::string backupTitle;
    std::string backupActiveName;
    std::string backupDetail;
};
using JunkManagerOverlay =
    std::variant<std::monostate, JunkManagerFileConfirmation, JunkManagerSafeRemovalConfirmation,
                 JunkManagerRuntimeConfirmation, JunkManagerScopedConfirmation,
                 JunkManagerFileProgress, JunkManagerFileResult, JunkManagerLowerLayers>;

class JunkManagerController {
  public:
    // Runs an action inside an animation (none: without one); the screen gives one that
    // moves its pages by it, tests the plain call.
    using Perform =
        std::function<void(const std::optional<Animation>&, const std::function<void()>&)>;

    JunkManagerController(std::shared_ptr<JunkCleanupViewModel> model, JunkManagerOptions options,
                          JunkCleanupManagerCategory category, Perform perform = {});
    ~JunkManagerController();
    JunkManagerController(const JunkManagerController&) = delete;
    JunkManagerController& operator=(const JunkManagerController&) = delete;

    // A view-state change (focus, sort, search, pending cards, follow-ups).
    platform::Signal<> changed;
    // A selection change anywhere in the application, after the trigger was renewed.
    platform::Signal<> selectionChanged;

    JunkCleanupViewModel& model() const { return *model_; }
    const JunkManagerOptions& options() const { return options_; }
    JunkCleanupManagerCategory category() const { return category_; }
    const std::optional<platform::Uuid>& selectedNodeID() const { return selectedNodeID_; }
    const platform::Uuid& selectionUpdateTrigger() const { return selectionUpdateTrigger_; }
    JunkManagerSortOrder sortOrder() const { return sortOrder_; }
    const std::string& searchText() const { return searchText_; }

    ScanNodeList visibleNodes() const;
    ScanNodePtr focusedNode() const;
    std::string query() const { return junkSearchQuery(searchText_); }

    // Lifecycle and the host's inputs. Each time the page comes into view: the node in
    // focus pinned, the removal history reloaded; `changed` only when the focus moved.
    void appear();
    void setCategory(JunkCleanupManagerCategory category);
    void setSearchText(std::string text);
    void chooseSortOrder(JunkManagerSortOrder order);
    void back();

    // The panes.
    void selectRailCategory(JunkCleanupManagerCategory category);
    void toggleCategory(JunkCleanupManagerCategory category);
    void focusNode(const ScanNode& node);
    void toggle(const ScanNodeList& nodes);
    void selectAll(const ScanNodeList& nodes);
    void selectOnly(const ScanNodePtr& node);
    void clear(const ScanNodePtr& node);
    void showRecovery();

    // The risky select-all confirmation.
    const std::optional<ScanNodeList>& pendingRiskyBulkSelection() const {
        return pendingRiskyBulkSelection_;
    }
    void cancelRiskySelection();
    void selectAllAnyway();
    void selectSafeOnly();

    // The footer and the removal requests.
    JunkManagerFooter footer() const;
    void footerAction();
    void collectRemovalTargets();
    void runScopedRemoval(JunkScopedRemovalRequest request);
    void runFollowUps();
    const std::vector<SimulatorRuntimeRemovalTarget>& followUpRuntimeTargets() const {
        return followUpRuntimeTargets_;
    }
    const std::vector<UniversalBinaryRemovalTarget>& followUpUBTargets() const {
        return followUpUBTargets_;
    }

    // The cards' answers.
    void cancelFileRemoval();
    void confirmFileRemoval();
    void cancelSafeRemoval();
    void confirmSafeRemoval(UniversalBinaryBackupRetention retention);
    void cancelRuntimeRemoval();
    void confirmRuntimeRemoval();
    void cancelScopedRemoval();
    void confirmScopedRemoval();
    void closeFileResult();
    void rescanFromFileResult();
    void closeRuntimeResult();
    void rescanFromRuntimeResult();
    void closeBinaryResult();
    void rescanFromBinaryResult();
    void closeBackupCard();
    void rescanFromBackupCard();

    JunkManagerOverlay overlay() const;
    std::string backupOperationName(const platform::Uuid& receipt) const;

    // The diagnostics entry: whether interrupted runs wait, and opening it.
    bool diagnosticsPending() const;
    void openDiagnostics();

  private:
    void notifyChanged();
    void postSelectionChanged();
    void perform(const std::optional<Animation>& animation, const std::function<void()>& action);
    void firstVisibleIntoFocus();
    void removeFilesThroughGate(std::vector<JunkFileRemovalTarget> files,
                                JunkCleanupManagerCategory category);
    // The one category the files came from, else the manager's.
    JunkCleanupManagerCategory categoryOfFiles(
        const std::vector<JunkFileRemovalTarget>& files) const;
    std::set<JunkCleanupManagerCategory> fileCategoriesOf(
        const std::vector<JunkFileRemovalTarget>& files) const;
    std::optional<JunkManagerLowerLayers> lowerLayers() const;

    std::shared_ptr<JunkCleanupViewModel> model_;
    JunkManagerOptions options_;
    JunkCleanupManagerCategory category_;
    Perform perform_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<platform::ScopedConnection> connections_;

    std::optional<platform::Uuid> selectedNodeID_;
    platform::Uuid selectionUpdateTrigger_ = platform::Uuid::random();
    JunkManagerSortOrder sortOrder_ = JunkManagerSortOrder::size;
    std::string searchText_;
    std::optional<JunkManagerFileConfirmation> pendingJunkRemoval_;
    std::optional<std::vector<UniversalBinaryRemovalTarget>> pendingSafeRemovalTargets_;
    std::optional<std::vector<SimulatorRuntimeRemovalTarget>> pendingSimulatorRuntimeRemoval_;
    std::optional<ScanNodeList> pendingRiskyBulkSelection_;
    std::optional<JunkScopedRemovalRequest> pendingScopedRemoval_;
    std::vector<SimulatorRuntimeRemovalTarget> followUpRuntimeTargets_;
    std::vector<UniversalBinaryRemovalTarget> followUpUBTargets_;
    // The category each file target of the last request came from.
    std::unordered_map<platform::Uuid, JunkCleanupManagerCategory> fileCategories_;
};

}  // namespace brivane
