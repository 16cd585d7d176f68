// The values the Performance screens derive from the view model's state: the execution
// screen's captions and lines, the detail manager's status line, selection summary and
// composition counts, the review cards' titles and enabled states, and when the helper
// strip shows. Pure functions, so each is tested with a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/animation.h"
#include "helper/model/performance_execution_report.h"
#include "helper/model/performance_optimization_report.h"
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"
#include "performance/viewmodel/disabled_item_restore_entries.h"
#include "performance/viewmodel/performance_view_model_types.h"

namespace brivane {

// Execution screen.
std::optional<PerformanceDryRunResult> firstResult(
    const PerformanceExecutionPresentation& presentation);
std::string runningCaption(const PerformanceExecutionPresentation& presentation);
std::string singleTaskHeadline(const PerformanceExecutionPresentation& presentation);
std::optional<std::string> singleTaskExplainer(
    const PerformanceExecutionPresentation& presentation);
// The concrete changes of a single executed task, at most five and a "more" line.
std::vector<std::string> artifactLines(const PerformanceExecutionPresentation& presentation);
std::optional<std::string> elapsedCaption(const PerformanceExecutionPresentation& presentation);
std::optional<double> ramProgressFraction(const PerformanceExecutionPresentation& presentation);
// Whether any row needs the user's attention: failed, or only partly done.
bool hasAttentionRows(const PerformanceExecutionPresentation& presentation);

// The end of an execution row: what it shows for its state. Colours are hex texts; an
// empty colour is white at `opacity`.
struct PerformanceRowIndicator {
    enum class Shape : std::uint8_t { ring, spinner, symbol, label };
    Shape shape = Shape::ring;
    std::string text;
    std::string symbol;
    std::string colorHex;
    double opacity = 1;
    bool operator==(const PerformanceRowIndicator&) const = default;
};
PerformanceRowIndicator executionRowIndicator(PerformanceExecutionRowProgress::State state);
// The row's tooltip: the reason of a failed or partial row; none otherwise.
std::optional<std::string> executionRowToolTip(const PerformanceExecutionRowProgress& row);

// Detail manager.
std::string compactExecutionStatus(const PerformanceExecutionReport& report);
std::string detailSelectionSummary(PerformanceDetailCategory category, int selectedCount);
// "Running..." while a batch runs, else the last report's status; none without one.
std::optional<std::string> detailStatusLine(
    bool isExecuting, const std::optional<PerformanceExecutionReport>& latest);
struct PerformanceLoginItemComposition {
    int removable = 0;
    int manual = 0;
    bool operator==(const PerformanceLoginItemComposition&) const = default;
};
PerformanceLoginItemComposition loginItemComposition(const std::vector<PerformanceTask>& shown);
// Adds one task of the list to its counts.
void countLoginItemOrigin(PerformanceLoginItemComposition& composition,
                          const PerformanceTask& task);

// Review screen.
bool showsHelperStrip(PerformancePrivilegedHelperMonitorPhase phase, bool forced);
// The RAM card's task and whether "Release" can be pressed.
std::optional<PerformanceTask> ramCardTask(const PerformanceOptimizationReport& report);
bool isRAMReleaseEnabled(const PerformanceOptimizationReport& report);
std::string loginItemsCardTitle(const PerformanceOptimizationReport& report);
std::string backgroundItemsCardTitle(int visibleCount);

// Helper strip: the look of each phase. Colours are hex texts; an empty colour is white
// at `opacity`.
struct PerformanceSymbolLook {
    std::string symbol;
    std::string colorHex;
    double opacity = 1;
    bool operator==(const PerformanceSymbolLook&) const = default;
};
struct PerformanceHelperStripLook {
    std::string title;
    PerformanceSymbolLook icon;
    bool operator==(const PerformanceHelperStripLook&) const = default;
};
PerformanceHelperStripLook helperStripLook(PerformancePrivilegedHelperMonitorPhase phase);

// A maintenance task's status pill: by availability, then by the safety decision.
struct PerformanceTaskStatusPill {
    std::string symbol;
    std::string tintHex;
    std::string text;
    bool operator==(const PerformanceTaskStatusPill&) const = default;
};
PerformanceTaskStatusPill statusPill(const PerformanceTask& task);

// A login or background item's signer: developer, then team, blanks dropped.
std::optional<std::string> signerCaption(const PerformanceTask& task);
// The runtime dot's colour and its tooltip; none for an unknown state.
struct PerformanceRuntimeDot {
    std::string colorHex;
    std::string caption;
    bool operator==(const PerformanceRuntimeDot&) const = default;
};
std::optional<PerformanceRuntimeDot> runtimeDot(const PerformanceTask& task);

// Which trailing buttons a detail row shows.
struct PerformanceRowButtons {
    bool restart = false;
    bool settings = false;
    bool help = false;
    bool operator==(const PerformanceRowButtons&) const = default;
};
PerformanceRowButtons rowButtons(const PerformanceTask& task, PerformanceDetailCategory category);

// The detail manager's footer button: its title, and whether it can be pressed.
std::string primaryButtonTitle(PerformanceDetailCategory category,
                               const std::optional<std::string>& completionTitle, bool isExecuting);
bool isPrimaryButtonEnabled(const std::optional<std::string>& completionTitle, int selectedCount,
                            bool isExecuting);
// "Disabled Items", or "Disabled Items (n)" with the backups of both kinds.
std::string disabledItemsTitle(int launchItems, int loginItems);

// The recovery sheet's BTM row, by whether the helper is ready.
struct PerformanceBTMRowTexts {
    std::string title;
    std::string body;
    bool operator==(const PerformanceBTMRowTexts&) const = default;
};
PerformanceBTMRowTexts btmRowTexts(bool helperReady);

// What one record of the recovery sheet shows and lets the user do. The meta line is the
// record's date, "·" and its kind (the launchd domain, or "AppleScript"), three texts set
// apart; a blocked record adds "·" and its status, drawn in its own colour.
struct PerformanceRecoveryRowTexts {
    std::string title;
    std::string path;
    std::vector<std::string> meta;
    std::optional<std::string> blockedStatus;
    std::string restoreTitle;
    std::string removeHelp;
    std::string restoreHelp;
    bool removeEnabled = true;
    bool restoreEnabled = true;
    bool operator==(const PerformanceRecoveryRowTexts&) const = default;
};
// `blockedStatus` is set for a record that cannot be restored; `inFlight` while its
// restore runs.
PerformanceRecoveryRowTexts recoveryRowTexts(const DisabledLaunchItemRestoreEntry& entry,
                                             const std::optional<std::string>& blockedStatus,
                                             bool inFlight);
PerformanceRecoveryRowTexts recoveryRowTexts(const DisabledLoginItemRestoreEntry& entry,
                                             const std::optional<std::string>& blockedStatus,
                                             bool inFlight);
// One text of a record's meta line; `blocked` for the status drawn in its own colour.
struct PerformanceRecoveryMetaRun {
    std::string text;
    bool blocked = false;
    bool operator==(const PerformanceRecoveryMetaRun&) const = default;
};
// The texts of the meta line in order, each 8 points from the next.
std::vector<PerformanceRecoveryMetaRun> recoveryMetaRuns(const PerformanceRecoveryRowTexts& texts);
inline constexpr double kRecoveryMetaSpacing = 8;
// A record's date: the locale's medium date and short time, by one shared formatter.
std::string recoveryRecordDate(platform::WallTime time);

// The review's card grid in a reader of width × height; sizes never go below 0.
struct PerformanceReviewGrid {
    double cardHeight = 0;
    double wideCardHeight = 0;
    double smallCardHeight = 0;
    double rowWidth = 0;
    double ramCardWidth = 0;
    double rightColumnWidth = 0;
};
PerformanceReviewGrid performanceReviewGrid(double width, double height);
// The rows of the right column as their contents need them: the wide card takes what its
// wrapped texts need beyond its share, from the small cards' room above what theirs need,
// so no text is cut off while the column has room for it.
void fitReviewRows(PerformanceReviewGrid& grid, double wideNeeded, double smallNeeded);

// The RAM bar's fill, clamped to 0...1.
double ramBarFill(double value);

// The motions of the Performance screens, as functions of the moment t in seconds.
// Where an element that comes in from an edge stands, and how opaque it is, at a moment
// of its way: `offset` is towards the edge it came from.
struct PerformanceEdgeMotion {
    double opacity = 1;
    double offset = 0;
    bool operator==(const PerformanceEdgeMotion&) const = default;
};

// The execution hero's pose: its scale about its centre and its offset.
struct PerformanceHeroPose {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
    bool operator==(const PerformanceHeroPose&) const = default;
};

struct PerformanceMotion {
    static Animation screenSwitch() { return Animation::springWith(0.55, 0.85); }
    static Animation toast() { return Animation::springWith(0.4, 0.82); }
    static Animation heroPhase() { return Animation::springWith(0.7, 0.72); }
    static Animation openDetail() { return Animation::springWith(0.58, 0.88); }
    static Animation closeDetail() { return Animation::springWith(0.55, 0.9); }
    static Animation restart() { return Animation::springWith(0.6, 0.86); }
    static Animation ramBar() { return Animation::easeOut(0.45); }
    static Animation toastRemoval() { return Animation::easeOut(0.3); }
    static Animation categorySwitch() { return Animation::easeInOut(0.18); }
    // The helper strip coming and going when no animation of its own is under way.
    static Animation strip() { return Animation::easeInOut(0.35); }

    // At `progress` of the way in (0 away, 1 in place): `distance` from its place and
    // transparent at 0; a spring's overshoot carries it past its place, fully opaque.
    static PerformanceEdgeMotion edgeInsertion(double progress, double distance);
    // The hero at time t, `completion` of the way from the running pose (breathing) to
    // the completed one (1.18, 28 to the left); a spring may carry completion past 1.
    static PerformanceHeroPose executionHeroPose(double t, double completion);

    // The scanning hero's bob.
    static double scanningBob(double t);
    // The execution hero's breathing while running.
    static double executionBreathScale(double t);
    static double executionBreathOffset(double t);
};

}  // namespace brivane
