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

namespace brivane {

// ---- review page ----

// A failure beats a finding; a stopped scan that found nothing says "No results".
std::string reviewHeadline(const JunkCleanupState& state, std::int64_t totalSize);
// "Scan stopped" in the cancelled state only.
std::optional<std::string> reviewStoppedSubtitle(const JunkCleanupState& state);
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
std::string wideCardSubtitle(JunkCleanupManagerCategory category, std::int64_t bytes,
                             int itemCount);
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
// In a dry run both say what a dry run does: nothing is deleted.
std::string removalConfirmationDescription(JunkCleanupManagerCategory category,
                                           bool dryRun = false);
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
// What was cleaned, what was already gone and what was not; a run the journal could not
// take whole says so on a second line.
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
