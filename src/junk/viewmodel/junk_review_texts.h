// What the junk review page, its category cards and the execution page say, which of
// their buttons show, and where the review cards go: pure functions of the values they
// show and of the dry-run switch, so tables test them without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "platform/fs/folder_walk_result.h"

namespace brivane {

// ---- the Trash ----

// A clean that takes Trash contents deletes them for good, so every screen that starts
// or reports one names it. "Empties the Trash: 6 items, 381 KB".
std::string emptiesTrashText(std::int64_t count, std::int64_t bytes);
// After the run: "Emptied the Trash: 6 items, 381 KB"; after a dry run "Would have
// emptied the Trash: …".
std::string emptiedTrashText(std::int64_t count, std::int64_t bytes, bool dryRun);

struct JunkTrashShare {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    bool operator==(const JunkTrashShare&) const = default;
};
// The targets that lie in a Trash.
JunkTrashShare trashShare(const std::vector<JunkFileRemovalTarget>& targets);
// The successes of a run that lay in a Trash: what it emptied.
JunkTrashShare emptiedTrashShare(const JunkFileRemovalReport& report);

// ---- review page ----

// A failure beats a finding; a stopped scan that found nothing says "No results".
std::string reviewHeadline(const JunkCleanupState& state, std::int64_t totalSize);
// The same for a scan that read `read`: one that found nothing but could not read
// everything says it found none in what it could read, not that there is none.
std::string reviewHeadline(const JunkCleanupState& state, std::int64_t totalSize,
                           const platform::FolderTreeWalkResult& read);
// "Scan stopped" in the cancelled state only.
std::optional<std::string> reviewStoppedSubtitle(const JunkCleanupState& state);
// What the scan could not read, under the headline: "3 folders could not be read; junk in
// them is not counted.", or that folders took too long; none when it read everything.
std::optional<std::string> reviewUnreadNote(const platform::FolderTreeWalkResult& read);
std::string reviewRestartTitle();
std::string reviewViewAllTitle();
bool reviewViewAllEnabled(std::int64_t totalSize);
// The whole button's opacity: dimmed while disabled.
double reviewViewAllOpacity(std::int64_t totalSize);

// The restart confirmation's texts.
std::string restartConfirmationTitle();
std::string restartConfirmationMessage();
std::string restartConfirmationCancelTitle();
std::string restartConfirmationRestartTitle();

// ---- category cards ----

std::string cardCheckTitle();
std::string cardCleanTitle();

std::string systemCardTitle(std::int64_t bytes);
std::string systemCardSubtitle(std::int64_t bytes);
std::string wideCardTitle(JunkCleanupManagerCategory category, std::int64_t bytes);
// The Trash card with a selection says that cleaning it empties the Trash.
std::string wideCardSubtitle(JunkCleanupManagerCategory category, std::int64_t bytes, int itemCount,
                             JunkTrashShare selectedTrash = {});
std::string smallCardTitle(JunkCleanupManagerCategory category, std::int64_t bytes);
// The subtitle shown: the category's short text while it has items.
std::string smallCardSubtitle(JunkCleanupManagerCategory category, int itemCount);

struct JunkCardButtons {
    bool checkEnabled = false;
    bool showsClean = false;
    bool operator==(const JunkCardButtons&) const = default;
};
// Clean follows the selection alone, whatever the size.
JunkCardButtons systemCardButtons(std::int64_t bytes, int selectedCount);
JunkCardButtons wideCardButtons(std::int64_t bytes, bool cleanEnabled);
JunkCardButtons smallCardButtons(std::int64_t bytes);

// The interim confirmation of a permanent Trash clean: the removal card's title and the
// category's removal description.
std::string removalConfirmationTitle(JunkCleanupManagerCategory category);
// In a dry run both say what a dry run does: nothing is deleted. A removal that takes
// Trash contents starts by saying it empties the Trash.
std::string removalConfirmationDescription(JunkCleanupManagerCategory category, bool dryRun = false,
                                           JunkTrashShare trash = {});
std::string removalConfirmationCancelTitle();
std::string removalConfirmationConfirmTitle(JunkCleanupManagerCategory category,
                                            bool dryRun = false);

// ---- card block ----

struct JunkCardRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const JunkCardRect&) const = default;
};

// The four cards in the card area, in its coordinates: the block at the top, centred
// across, kept at its minimum size when the area is smaller (then from the left edge).
struct JunkCardBlockGeometry {
    JunkCardRect block;
    JunkCardRect systemJunk;
    JunkCardRect trash;
    JunkCardRect universalBinaries;
    JunkCardRect xcodeJunk;
    bool operator==(const JunkCardBlockGeometry&) const = default;
};

inline constexpr double kCardBlockMinWidth = 760;
inline constexpr double kCardBlockMaxWidth = 1080;
inline constexpr double kCardBlockMinHeight = 340;
inline constexpr double kCardBlockMaxHeight = 430;

// From the width and height the card area reports inside its paddings.
JunkCardBlockGeometry cardBlockGeometry(double width, double height);

// ---- execution page ----

std::string executionRunningTitle(JunkCleanupManagerCategory category);
// "completed/total", only when total is at least 1.
std::optional<std::string> executionCountText(int completed, int total);
// Everything asked for went, the journal took all of it, and the run was not stopped.
bool isCleanRun(const JunkFileRemovalReport& report);
std::string executionResultTitle(const JunkFileRemovalReport& report, bool dryRun);
// Whether the category's title already says its findings are junk ("System Junk",
// "Xcode Junk", the Trash), so the result line does not say "junk" again.
bool titleNamesItsJunk(JunkCleanupManagerCategory category);
// The estimate in a dry run, else what the successes freed.
std::string executionPrimaryLine(const JunkFileRemovalReport& report, bool dryRun);
// What was cleaned, what was already gone and what was not; a run that emptied a Trash
// says so apart, and a run the journal could not take whole says so on a line of its own.
std::string executionSecondaryLine(const JunkFileRemovalReport& report, bool dryRun);
// That the disk filled up and the run stopped short of items, or that the audit journal
// lacks part of the run; none when neither happened.
std::optional<std::string> journalIncompleteNote(const JunkFileRemovalReport& report);
// "5 were already gone": items gone before their turn, counted as done but freeing
// nothing of this run's.
std::string alreadyGoneText(std::int64_t count);
std::string executionViewLogTitle();
std::string executionDoneTitle();

struct JunkExecutionBadge {
    std::string_view symbol;
    std::string_view symbolColorHex;
    std::string_view circleColorHex;
    bool operator==(const JunkExecutionBadge&) const = default;
};
JunkExecutionBadge executionBadge(const JunkFileRemovalReport& report);

inline constexpr std::size_t kExecutionLogSuccessRows = 40;
inline constexpr std::size_t kExecutionLogFailureRows = 20;
inline constexpr std::size_t kExecutionLogProtectionRows = 20;

struct JunkExecutionLogRow {
    enum class Kind { success, failure, protection };

    Kind kind = Kind::success;
    // The row's identity.
    std::string path;
    // The name and, beside it, why the item stayed: "name — reason".
    std::string text;
    // The two parts: the name fits one line, the reason is shown whole. No reason for a
    // success.
    std::string name;
    std::string reason;
    std::string_view symbol;
    std::string_view symbolColorHex;
    double symbolOpacity = 1;
    double textOpacity = 1;
};
// Successes, failures, then protections, each in report order and capped; nothing says
// that more were left out.
std::vector<JunkExecutionLogRow> executionLogRows(const JunkFileRemovalReport& report);

}  // namespace brivane
