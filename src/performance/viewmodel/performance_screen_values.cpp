/*
 * Turns the state of a performance scan, an execution run and the recovery records into what a
 * view shows: localised sentences, symbol names, colours, button flags, card sizes and animation
 * values. Each function works from its arguments and returns plain values, so a caller asks again
 * whenever the state changes. Execution texts start from the first result of a run or from the
 * counts of its report, and fall back step by step to more general wording. The one thing kept
 * between calls is the date formatter. Review sizes need two steps in order: the grid is computed
 * first, then its rows are fitted to their content.
 */
#include "performance/viewmodel/performance_screen_values.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "performance/viewmodel/performance_texts.h"
#include "platform/text/format_string.h"
#include "platform/text/local_date_format.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

using platform::L;
using platform::Lf;
using platform::Lpf;
using Phase = PerformanceExecutionPresentation::Phase;
using Outcome = PerformanceExecutionOutcome;

// A list longer than this is cut here and gains one closing line with the count of the rest, so at
// most six lines come out.
constexpr std::size_t kArtifactLineLimit = 5;

// Seconds as the locale writes a number, with exactly two fraction digits ("3,46" in
// German); "%.2f" should the formatter give nothing.
std::string secondsText(double seconds) {
    // ICU expects the status to hold success on entry; a call given an earlier failure code
    // returns without doing its work.
    UErrorCode status = U_ZERO_ERROR;
    // createInstance hands over ownership of a heap object, hence the unique_ptr. The pointer is
    // tested together with the status before use.
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && format) {
        // Setting minimum and maximum to the same value both pads and rounds: 3 is written with
        // two zeros after the separator, and 3.456 is cut to two digits.
        format->setMinimumFractionDigits(2);
        format->setMaximumFractionDigits(2);
        icu::UnicodeString text;
        format->format(seconds, text);
        std::string written;
        text.toUTF8String(written);
        if (!written.empty())
            return written;
    }
    return platform::formatString("%.2f", seconds);
}

// True when the run is completed and its first result was executed. The result is stored before
// the phase is tested, so it may be filled although the answer is false; a true answer guarantees
// that it holds a value, and callers dereference it on that ground.
bool executedFirst(const PerformanceExecutionPresentation& presentation,
                   std::optional<PerformanceDryRunResult>& result) {
    result = firstResult(presentation);
    return presentation.phase == Phase::completed && result &&
           result->outcome() == Outcome::executed;
}

// For these two actions the result's own message serves as the headline in singleTaskHeadline.
// artifactLines asks the same question to leave that message out, so the same sentence is not
// returned as both headline and detail.
bool reportsCapacity(const PerformanceDryRunResult& result) {
    const auto action = result.plan().action();
    return action == PerformanceActionKind::releaseMemory ||
           action == PerformanceActionKind::releasePurgeableSpace;
}

// Puts a middle dot between segments and none at the ends: "Completed 3" and "Failed 1" become
// "Completed 3 · Failed 1". An empty list gives an empty string.
std::string joinedStatus(const std::vector<std::string>& segments) {
    std::string text;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            text += " \u00B7 ";
        text += segments[i];
    }
    return text;
}

}  // namespace

// Returns a copy, so the caller may keep it after the presentation is gone. The emptiness test
// must come first, because front() on an empty vector is undefined.
std::optional<PerformanceDryRunResult> firstResult(
    const PerformanceExecutionPresentation& presentation) {
    if (!presentation.report || presentation.report->results.empty())
        return std::nullopt;
    return presentation.report->results.front();
}

// Login and background items have a caption of their own by category. Maintenance leaves the
// switch and is told apart by its first task, so a run that starts with a memory release gets the
// RAM text; an empty task list gets the general one.
std::string runningCaption(const PerformanceExecutionPresentation& presentation) {
    switch (presentation.category) {
        case PerformanceDetailCategory::loginItems:
            return L("performance.execution.running.login_items_caption",
                     "Brivane is removing login items via System Events");
        case PerformanceDetailCategory::backgroundItems:
            return L("performance.execution.running.background_items_caption",
                     "Brivane is backing up plists and unloading background items");
        case PerformanceDetailCategory::maintenance:
            break;
    }
    if (!presentation.tasks.empty() &&
        presentation.tasks.front().kind() == PerformanceTaskKind::releaseRAM)
        return L("performance.execution.running.ram_caption",
                 "Brivane is freeing available RAM through macOS memory recovery");
    return L("performance.execution.running.maintenance_caption",
             "Brivane is running the selected system maintenance tasks");
}

// Picks the most specific sentence at hand: the live text while running, then the measured result
// of a capacity action, then the headline for the task's kind. Everything else, including an
// executed result without a task to name, ends at the general completion subtitle.
std::string singleTaskHeadline(const PerformanceExecutionPresentation& presentation) {
    if (presentation.phase == Phase::running)
        return liveSubtitle(presentation);
    std::optional<PerformanceDryRunResult> result;
    if (executedFirst(presentation, result)) {
        if (reportsCapacity(*result))
            return result->message();
        if (!presentation.tasks.empty())
            return completionHeadline(presentation.tasks.front().kind());
    }
    return completionSubtitle(presentation);
}

// The explanation of a success needs both an executed first result and a task whose kind can be
// looked up. In every other state, a run still in progress included, the answer is whatever
// refusalReason gives.
std::optional<std::string> singleTaskExplainer(
    const PerformanceExecutionPresentation& presentation) {
    std::optional<PerformanceDryRunResult> result;
    if (!executedFirst(presentation, result) || presentation.tasks.empty())
        return refusalReason(presentation);
    return completionExplainer(presentation.tasks.front().kind());
}

// Splits the message of an executed first result into trimmed, non-blank lines for a short list.
// The list is empty when the run has not executed, when the message is blank and when the message
// already serves as a capacity headline.
std::vector<std::string> artifactLines(const PerformanceExecutionPresentation& presentation) {
    std::optional<PerformanceDryRunResult> result;
    if (!executedFirst(presentation, result))
        return {};
    const std::string message = platform::trimmingWhitespace(result->message());
    if (message.empty() || reportsCapacity(*result))
        return {};
    // Every line break the platform knows: LF, VT, FF, CR, NEL, LS, PS.
    std::string normalised;
    // Works on UTF-8 bytes and turns every break into LF, so that one split is enough. NEL is the
    // pair C2 85; LS and PS are E2 80 A8 and E2 80 A9. The length tests keep a sequence cut off at
    // the end of the message from being read past its last byte.
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Plain char may be signed, and then a byte such as 0xC2 would be negative and match none
        // of the comparisons below.
        const unsigned char c = static_cast<unsigned char>(message[i]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            normalised += '\n';
        } else if (c == 0xC2 && i + 1 < message.size() &&
                   static_cast<unsigned char>(message[i + 1]) == 0x85) {
            normalised += '\n';
            // Skips the second byte of the pair; the loop's own increment skips the first. Without
            // it a stray 0x85 would be copied into the text and break its UTF-8.
            ++i;
        } else if (c == 0xE2 && i + 2 < message.size() &&
                   static_cast<unsigned char>(message[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(message[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(message[i + 2]) == 0xA9)) {
            normalised += '\n';
            // Two more bytes belong to this three-byte sequence, and the loop adds the third step.
            i += 2;
        } else {
            normalised += message[i];
        }
    }
    std::vector<std::string> pieces;
    for (std::string piece : platform::splitNonEmpty(normalised, '\n')) {
        const auto first = piece.find_first_not_of(" \t");
        // A piece of nothing but spaces and tabs has no first character to keep. Skipping it also
        // keeps it out of the count of further items.
        if (first == std::string::npos)
            continue;
        const auto last = piece.find_last_not_of(" \t");
        // Both positions are inclusive, hence the plus one: for two spaces, "ab" and a space,
        // first is 2 and last is 3, so two characters are taken.
        pieces.push_back(piece.substr(first, last - first + 1));
    }
    if (pieces.size() <= kArtifactLineLimit)
        return pieces;
    // Must be taken before the resize, which cuts the size down to the limit. With 8 pieces this
    // is 3, so five lines stay and the sixth says that 3 more items follow.
    const auto more = static_cast<long long>(pieces.size() - kArtifactLineLimit);
    pieces.resize(kArtifactLineLimit);
    // The count is passed twice: once to choose between singular and plural, once as the value
    // printed in the text.
    pieces.push_back(Lpf("performance.execution.artifacts.more_count", more,
                         "\u2026and %lld more item", "\u2026and %lld more items", more));
    return pieces;
}

// Gives a time for a completed run with at least one executed result and a known finish. A run in
// which nothing was executed has no caption, however long it took.
std::optional<std::string> elapsedCaption(const PerformanceExecutionPresentation& presentation) {
    if (presentation.phase != Phase::completed || !presentation.report ||
        presentation.report->executedCount() < 1 || !presentation.finishedAt)
        return std::nullopt;
    // A duration counted in double keeps the fraction of a second: 3456 milliseconds become 3.456,
    // which secondsText shortens to two digits.
    const double seconds =
        std::chrono::duration<double>(*presentation.finishedAt - presentation.startedAt).count();
    return Lf("performance.execution.elapsed_seconds", "Elapsed %@ seconds", secondsText(seconds));
}

// Formats the time with one formatter shared by all rows. If it could not be made, the result is
// an empty string, and recoveryRow then leaves out the date and its separator.
std::string recoveryRecordDate(platform::WallTime time) {
    // A local static is initialised on the first call, once even if several threads arrive
    // together. A failed attempt is kept as well: later calls return an empty string without
    // trying again.
    static const std::optional<platform::LocalDateFormatter> formatter =
        []() -> std::optional<platform::LocalDateFormatter> {
        try {
            return platform::LocalDateFormatter::fromSkeleton("yMMMdjmm");
        } catch (...) {
            // Were the exception to escape, it would reach the caller, and the static would count
            // as uninitialised and be tried anew at the next call.
            return std::nullopt;
        }
    }();
    return formatter ? formatter->format(time) : std::string();
}

namespace {

// Fills the part shared by both kinds of record; the help texts are left to the two callers. While
// a restore is in flight both buttons are off. A blocked record can't be restored but can still be
// removed, which is the way out that the help texts offer for a conflict.
PerformanceRecoveryRowTexts recoveryRow(std::string title, std::string path,
                                        platform::WallTime made, std::string kind,
                                        const std::optional<std::string>& blockedStatus,
                                        bool inFlight) {
    PerformanceRecoveryRowTexts texts;
    texts.title = std::move(title);
    texts.path = std::move(path);
    const std::string date = recoveryRecordDate(made);
    // Date and dot go in together, so a row without a date starts straight with its kind and has
    // no leading separator.
    if (!date.empty())
        texts.meta = {date, "\u00B7"};
    texts.meta.push_back(std::move(kind));
    texts.blockedStatus = blockedStatus;
    texts.restoreTitle =
        inFlight ? L("common.restoring", "Restoring...") : L("common.restore", "Restore");
    texts.removeEnabled = !inFlight;
    texts.restoreEnabled = !inFlight && !blockedStatus;
    return texts;
}

}  // namespace

// Flattens a row's meta texts into runs and marks the blocked status with true, so it can be told
// apart from the rest. A blocked row with a date gives five runs: date, dot, kind, dot, status;
// the last one carries the mark.
std::vector<PerformanceRecoveryMetaRun> recoveryMetaRuns(const PerformanceRecoveryRowTexts& texts) {
    std::vector<PerformanceRecoveryMetaRun> runs;
    for (const std::string& text : texts.meta)
        runs.push_back({text, false});
    if (texts.blockedStatus) {
        runs.push_back({"\u00B7", false});
        runs.push_back({*texts.blockedStatus, true});
    }
    return runs;
}

// For a background item the launchd domain stands as the kind. A blocked status here means that
// the original path is occupied, so the help explains the conflict in place of the restore.
PerformanceRecoveryRowTexts recoveryRowTexts(const DisabledLaunchItemRestoreEntry& entry,
                                             const std::optional<std::string>& blockedStatus,
                                             bool inFlight) {
    auto texts =
        recoveryRow(entry.displayName(), entry.manifest.originalPath, entry.manifest.createdAt,
                    entry.manifest.launchdDomain, blockedStatus, inFlight);
    texts.removeHelp = discardBackgroundItemHelp();
    texts.restoreHelp = blockedStatus
                            ? L("performance.recovery.restore_conflict.help",
                                "A new file already exists at the original location. Resolve the "
                                "conflict first, or remove this record from the list.")
                            : L("performance.recovery.restore_background.help",
                                "Put the backed-up plist back in its original location and reload "
                                "launchd.");
    return texts;
}

// The login item counterpart: being blocked here means that the app is gone, not that a file is in
// the way, so the help text differs from that of a background item.
PerformanceRecoveryRowTexts recoveryRowTexts(const DisabledLoginItemRestoreEntry& entry,
                                             const std::optional<std::string>& blockedStatus,
                                             bool inFlight) {
    auto texts = recoveryRow(entry.manifest.name, entry.manifest.originalPath,
                             entry.manifest.createdAt, "AppleScript", blockedStatus, inFlight);
    texts.removeHelp = discardLoginItemHelp();
    texts.restoreHelp =
        blockedStatus ? L("performance.recovery.restore_login_missing.help",
                          "The original app was uninstalled, so the login item cannot be restored.")
                      : L("performance.recovery.restore_login.help",
                          "Add it back to System Settings > Login Items with AppleScript.");
    return texts;
}

// There is a fraction while memory is being allocated and the target is known. Other phases give
// none, and so does a target of zero, which would otherwise be divided by.
std::optional<double> ramProgressFraction(const PerformanceExecutionPresentation& presentation) {
    const auto& progress = presentation.ramProgress;
    if (!progress || progress->phase != PerformanceRAMReleaseProgress::Phase::allocating ||
        progress->targetBytes == 0)
        return std::nullopt;
    // Both sides become double before the division, since dividing integers would give 0 until the
    // target is reached. For 3 GB of 4 GB the result is 0.75; going past the target is held at 1
    // below.
    const double fraction =
        static_cast<double>(progress->allocatedBytes) / static_cast<double>(progress->targetBytes);
    return std::clamp(fraction, 0.0, 1.0);
}

// Failed and partial rows count here, the same two states for which executionRowToolTip gives a
// reason. Cancelled and rehearsed rows do not.
bool hasAttentionRows(const PerformanceExecutionPresentation& presentation) {
    using State = PerformanceExecutionRowProgress::State;
    return presentation.count(State::failed) > 0 || presentation.count(State::partial) > 0;
}

// Sums up a report in one line, trying three forms in turn: a sentence about a single result, the
// number of plans of a dry run, then a list of counts by outcome. The single result comes first,
// so a dry run with one blocked task tells its reason and not a count of zero plans.
std::string compactExecutionStatus(const PerformanceExecutionReport& report) {
    // A single result that would execute is kept out, because it has no outcome to tell yet; in a
    // dry run it goes on to the plan count and reads "1 safety plan generated".
    if (report.results.size() == 1 && report.results[0].outcome() != Outcome::wouldExecute) {
        const auto& result = report.results[0];
        // A reason that can be put into words says more than the outcome, so the fixed sentences
        // below are used when it comes back empty.
        if (const std::string reason = reasonInWords(result.message()); !reason.empty())
            return reason;
        switch (result.outcome()) {
            case Outcome::executed:
                return L("performance.execution.status.task_completed", "Task completed");
            case Outcome::partiallyExecuted:
                return L("performance.execution.status.task_partially_completed",
                         "Task partially completed. View details.");
            case Outcome::targetReverted:
                return L("performance.execution.status.target_reverted",
                         "The target service restored itself, so it could not be disabled "
                         "reliably.");
            default:
                return L("performance.execution.status.task_not_run", "Task not run");
        }
    }
    if (report.mode == PerformanceExecutionMode::dryRun) {
        if (report.wouldExecuteCount() < 1)
            return L("performance.execution.status.no_executable_plan",
                     "No executable plan was generated");
        return Lpf("performance.execution.status.safety_plans_generated_count",
                   static_cast<std::int64_t>(report.wouldExecuteCount()),
                   "%lld safety plan generated", "%lld safety plans generated",
                   static_cast<long long>(report.wouldExecuteCount()));
    }
    // all_of is true for an empty range, so the emptiness test keeps a report without results from
    // being worded as a disable run.
    const bool allDisable =
        !report.results.empty() &&
        std::all_of(report.results.begin(), report.results.end(), [](const auto& result) {
            return result.plan().action() == PerformanceActionKind::disableLaunchdItem;
        });
    std::vector<std::string> segments;
    // Adds a segment for a count of one or more and drops zeros. The order of the calls below is
    // the order on screen: 3 executed and 1 failed read "Completed 3 · Failed 1".
    const auto add = [&](std::size_t count, std::string_view key, std::string_view text) {
        if (count >= 1)
            segments.push_back(Lf(key, text, static_cast<long long>(count)));
    };
    if (allDisable) {
        add(report.executedCount(), "performance.execution.status.disabled_count", "Disabled %lld");
        add(report.partiallyExecutedCount(),
            "performance.execution.status.not_fully_disabled_count", "Not fully disabled %lld");
    } else {
        add(report.executedCount(), "performance.execution.status.completed_count",
            "Completed %lld");
        add(report.partiallyExecutedCount(),
            "performance.execution.status.partially_completed_count", "Partially completed %lld");
    }
    add(report.targetRevertedCount(), "performance.execution.status.target_reverted_count",
        "%lld restored by the target app");
    add(report.deniedCount(), "performance.execution.status.not_run_count", "Not run %lld");
    add(report.failedCount(), "performance.execution.status.failed_count", "Failed %lld");
    add(report.blockedCount(), "performance.execution.status.blocked_count", "Blocked %lld");
    add(report.requiresAdminCount(), "performance.execution.status.requires_authorization_count",
        "Authorization needed %lld");
    add(report.requiresConfirmationCount(),
        "performance.execution.status.requires_confirmation_count", "Confirmation needed %lld");
    // The hint about recovery needs at least one item disabled in full or in part; if all were
    // denied or failed, there is nothing to point the user to. Two disabled items read "Disabled 2
    // · Recoverable in Disabled Items".
    if (allDisable && (report.executedCount() >= 1 || report.partiallyExecutedCount() >= 1))
        segments.push_back(L("performance.execution.status.recoverable_in_disabled_items",
                             "Recoverable in Disabled Items"));
    if (segments.empty())
        return L("performance.execution.status.none_executed", "No tasks were executed");
    return joinedStatus(segments);
}

std::string detailSelectionSummary(PerformanceDetailCategory category, int selectedCount) {
    if (category == PerformanceDetailCategory::maintenance)
        return Lpf("performance.detail.selection.maintenance_count", selectedCount,
                   "%lld task selected", "%lld tasks selected",
                   static_cast<long long>(selectedCount));
    return Lpf("performance.detail.selection.item_count", selectedCount, "%lld item selected",
               "%lld items selected", static_cast<long long>(selectedCount));
}

// A run in progress hides the summary of the one before it. With neither a run nor a report there
// is no line at all, which differs from an empty text.
std::optional<std::string> detailStatusLine(
    bool isExecuting, const std::optional<PerformanceExecutionReport>& latest) {
    if (isExecuting)
        return L("performance.detail.running_status", "Running...");
    if (latest)
        return compactExecutionStatus(*latest);
    return std::nullopt;
}

// Login items that AppleScript can take away count as removable, those of another origin as
// manual. A task without an origin counts as neither, so the two numbers may add up to less than
// the rows shown: of five tasks with three AppleScript origins, one BtmOnly and one without, they
// are 3 and 1.
void countLoginItemOrigin(PerformanceLoginItemComposition& composition,
                          const PerformanceTask& task) {
    if (!task.loginItemOrigin())
        return;
    if (std::holds_alternative<LoginItemOrigin::AppleScript>(task.loginItemOrigin()->value))
        ++composition.removable;
    else
        ++composition.manual;
}

PerformanceLoginItemComposition loginItemComposition(const std::vector<PerformanceTask>& shown) {
    PerformanceLoginItemComposition composition;
    for (const auto& task : shown)
        countLoginItemOrigin(composition, task);
    return composition;
}

// Without force the strip shows up for the four phases in which the helper can't be used as it
// stands. Waiting, checking and healthy phases stay hidden.
bool showsHelperStrip(PerformancePrivilegedHelperMonitorPhase phase, bool forced) {
    using HelperPhase = PerformancePrivilegedHelperMonitorPhase;
    if (forced)
        return true;
    return phase == HelperPhase::requiresApproval || phase == HelperPhase::invalidBundle ||
           phase == HelperPhase::unavailable || phase == HelperPhase::failed;
}

// Takes the first quick action whatever its kind, so the order of that list decides what the RAM
// card shows and whether isRAMReleaseEnabled allows it.
std::optional<PerformanceTask> ramCardTask(const PerformanceOptimizationReport& report) {
    if (report.quickActions.empty())
        return std::nullopt;
    return report.quickActions.front();
}

bool isRAMReleaseEnabled(const PerformanceOptimizationReport& report) {
    const auto task = ramCardTask(report);
    return task && task->availability().isAvailable();
}

std::string loginItemsCardTitle(const PerformanceOptimizationReport& report) {
    return Lpf("performance.review.login_items.count_title",
               static_cast<std::int64_t>(report.loginItems.size()), "You have %lld login item",
               "You have %lld login items", static_cast<long long>(report.loginItems.size()));
}

std::string backgroundItemsCardTitle(int visibleCount) {
    return Lpf("performance.review.background_items.count_title", visibleCount,
               "Found %lld background item", "Found %lld background items",
               static_cast<long long>(visibleCount));
}

// Phases of like meaning share a look and differ in text. The switch has no default, so a compiler
// that checks enum switches can point out a newly added phase; the return after it covers a value
// outside the enum.
PerformanceHelperStripLook helperStripLook(PerformancePrivilegedHelperMonitorPhase phase) {
    using HelperPhase = PerformancePrivilegedHelperMonitorPhase;
    const PerformanceSymbolLook grey{"questionmark.circle.fill", "", 0.68};
    const PerformanceSymbolLook green{"checkmark.seal.fill", "63E6A2", 1};
    const PerformanceSymbolLook red{"exclamationmark.triangle.fill", "FF7A66", 1};
    switch (phase) {
        case HelperPhase::idle:
            return {L("performance.helper.status.idle", "Helper pending check"), grey};
        case HelperPhase::readyToRegister:
            return {L("performance.helper.status.ready_to_register", "Helper can be registered"),
                    {"arrow.down.badge.clock", "FFD36A", 1}};
        case HelperPhase::requiresApproval:
            return {L("performance.helper.status.requires_approval", "Helper awaiting approval"),
                    {"person.badge.key.fill", "FFD36A", 1}};
        case HelperPhase::readyForXPC:
            return {L("performance.helper.status.ready_for_xpc", "Helper can connect"), green};
        case HelperPhase::invalidBundle:
            return {L("performance.helper.status.invalid_bundle", "Helper bundle issue"), red};
        case HelperPhase::unavailable:
            return {L("performance.helper.status.unavailable", "Helper unavailable"), grey};
        case HelperPhase::runningHealthCheck:
            return {L("performance.helper.status.running_check", "Checking helper"),
                    {"bolt.horizontal.circle.fill", "FFD36A", 1}};
        case HelperPhase::completed:
            return {L("performance.helper.status.completed", "Helper healthy"), green};
        case HelperPhase::failed:
            return {L("performance.helper.status.failed", "Helper check failed"), red};
    }
    return {L("performance.helper.status.idle", "Helper pending check"), grey};
}

// Availability is tested before the safety decision: a task that can't run shows why, even if the
// decision would allow it. A missing message becomes an empty text, so the pill keeps its symbol
// and colour.
PerformanceTaskStatusPill statusPill(const PerformanceTask& task) {
    if (!task.availability().isAvailable())
        return {"exclamationmark.triangle.fill", "FFB85C",
                task.availability().message().value_or("")};
    using Decision = PerformanceSafetyDecision::Case;
    const auto& decision = task.safetyDecision();
    const std::string reason = decision.message().value_or("");
    switch (decision.kind()) {
        case Decision::requiresConfirmation:
            return {"exclamationmark.circle.fill", "FFC04A", reason};
        case Decision::requiresAdminAuthorization:
            return {"lock.shield.fill", "C495FF", reason};
        case Decision::blocked:
            return {"xmark.octagon.fill", "FF8080", reason};
        case Decision::allowAuto:
            return {"checkmark.seal.fill", "5DE890",
                    L("performance.detail.availability.auto_selected", "Automatically selected")};
        case Decision::allowManual:
            // Leaves the switch for the shared return below, which also serves as the result for a
            // decision that no case matches.
            break;
    }
    // A calm blue of its own among the warm and green tints.
    return {"hand.tap.fill", "7BC0FF",
            L("performance.detail.availability.manual", "Can run manually")};
}

// Joins the developer name and the team identifier, in that order. Either may be missing or blank
// and is then dropped with its separator, so a lone identifier stands by itself; if both drop out
// there is no caption.
std::optional<std::string> signerCaption(const PerformanceTask& task) {
    if (!task.ownership())
        return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& part : {task.ownership()->developerName, task.ownership()->teamIdentifier}) {
        if (!part)
            continue;
        std::string trimmed = platform::trimmingWhitespace(*part);
        if (!trimmed.empty())
            parts.push_back(std::move(trimmed));
    }
    if (parts.empty())
        return std::nullopt;
    return joinedStatus(parts);
}

// Running and errored states carry a number that goes into the text, so they are read with get_if;
// the other two need a type test alone. A state that matches none of the four gives no dot.
std::optional<PerformanceRuntimeDot> runtimeDot(const PerformanceTask& task) {
    using State = LaunchdRuntimeState;
    const auto& value = task.runtimeState().value;
    if (const auto* running = std::get_if<State::LoadedRunning>(&value))
        return PerformanceRuntimeDot{
            "1B8F5A", Lf("performance.background_items.runtime.running_pid",
                         "Running \u00B7 PID %lld", static_cast<long long>(running->pid))};
    if (const auto* errored = std::get_if<State::Errored>(&value))
        return PerformanceRuntimeDot{
            "A13636",
            Lf("performance.background_items.runtime.errored_status",
               "Last exit abnormal \u00B7 status %lld", static_cast<long long>(errored->status))};
    if (std::holds_alternative<State::LoadedIdle>(value))
        return PerformanceRuntimeDot{"5562B7", L("performance.background_items.runtime.loaded_idle",
                                                 "Loaded \u00B7 on demand")};
    if (std::holds_alternative<State::Unloaded>(value))
        return PerformanceRuntimeDot{
            "8A8A93", L("performance.background_items.runtime.unloaded", "Not loaded")};
    return std::nullopt;
}

// Restart is offered for background items that launchd has loaded, idle and errored ones included;
// an unloaded one has nothing to restart. The settings button goes to login items known from the
// registry alone, which are among those countLoginItemOrigin counts as manual. The help button
// depends on there being a text for the task's kind.
PerformanceRowButtons rowButtons(const PerformanceTask& task, PerformanceDetailCategory category) {
    using State = LaunchdRuntimeState;
    const auto& runtime = task.runtimeState().value;
    PerformanceRowButtons buttons;
    buttons.restart = category == PerformanceDetailCategory::backgroundItems &&
                      (std::holds_alternative<State::LoadedRunning>(runtime) ||
                       std::holds_alternative<State::Errored>(runtime) ||
                       std::holds_alternative<State::LoadedIdle>(runtime));
    buttons.settings =
        task.kind() == PerformanceTaskKind::loginItem && task.loginItemOrigin() &&
        std::holds_alternative<LoginItemOrigin::BtmOnly>(task.loginItemOrigin()->value);
    buttons.help =
        category == PerformanceDetailCategory::maintenance && helpText(task.kind()).has_value();
    return buttons;
}

// A completion title wins even while isExecuting is still set; after it comes Stop, then the usual
// action of the category.
std::string primaryButtonTitle(PerformanceDetailCategory category,
                               const std::optional<std::string>& completionTitle,
                               bool isExecuting) {
    if (completionTitle)
        return *completionTitle;
    if (isExecuting)
        return L("performance.execution.stop", "Stop");
    return footerActionTitle(category);
}

// The button must stay enabled during a run because it then reads "Stop", and after completion
// because it carries the closing title. The number of selected rows matters in the remaining
// state.
bool isPrimaryButtonEnabled(const std::optional<std::string>& completionTitle, int selectedCount,
                            bool isExecuting) {
    return completionTitle || selectedCount > 0 || isExecuting;
}

// Both kinds of record share one number: 2 launch items and 1 login item give "Disabled Items
// (3)". With none the title has no brackets.
std::string disabledItemsTitle(int launchItems, int loginItems) {
    const int count = launchItems + loginItems;
    if (count == 0)
        return L("performance.recovery.entry_title", "Disabled Items");
    return Lf("performance.recovery.entry_title_with_count", "Disabled Items (%lld)",
              static_cast<long long>(count));
}

PerformanceBTMRowTexts btmRowTexts(bool helperReady) {
    if (helperReady)
        return {
            L("performance.recovery.btm.enabled_title", "BTM Enrichment (enabled through helper)"),
            L("performance.recovery.btm.enabled_body",
              "Brivane helper is reading the Background Task Management database through a "
              "root process. Background item names, app ownership, and System Settings switch "
              "states are connected automatically without permission prompts.")};
    return {L("performance.recovery.btm.fallback_title", "Enable BTM Enrichment without helper"),
            L("performance.recovery.btm.fallback_body",
              "The helper is currently unavailable. After enabling this, Brivane will call "
              "sfltool directly to read the Background Task Management database. macOS may show "
              "a permission prompt the first time it runs.")};
}

// Splits the window into a row with the RAM card on the left and two stacked cards on the right.
// Two sums hold when there is room: the stacked heights plus 16 equal the card height, and the two
// widths plus 16 equal the row width. For 1200 by 700 the card height is 410, the stacked cards
// 189.12 and 204.88, the row 1060, the RAM card 360.4 and the right column 683.6.
PerformanceReviewGrid performanceReviewGrid(double width, double height) {
    PerformanceReviewGrid grid;
    grid.cardHeight = std::max(0.0, std::min(410.0, height - 10));
    // The limits at zero keep a tiny window from producing negative sizes: at a height of 20 the
    // card is 10 high and the column would be -6.
    const double column = std::max(0.0, grid.cardHeight - 16);
    grid.wideCardHeight = 0.48 * column;
    grid.smallCardHeight = column - grid.wideCardHeight;
    grid.rowWidth = std::max(0.0, std::min(1060.0, width - 88));
    grid.ramCardWidth = 0.34 * grid.rowWidth;
    grid.rightColumnWidth = std::max(0.0, grid.rowWidth - grid.ramCardWidth - 16);
    return grid;
}

// Lets the wide card grow into height that the small cards don't need, leaving the sum of both
// unchanged. It expects a grid from performanceReviewGrid. With heights 189.12 and 204.88 and
// needs of 210 and 190, 14.88 is spare, so the result is 204 and 190, although the wide card
// wanted more.
void fitReviewRows(PerformanceReviewGrid& grid, double wideNeeded, double smallNeeded) {
    const double column = grid.wideCardHeight + grid.smallCardHeight;
    // Must not be negative: it is the upper bound of the clamp below, and std::clamp is undefined
    // when the upper bound lies under the lower one.
    const double spare = std::max(0.0, grid.smallCardHeight - smallNeeded);
    // The lower bound of zero means that the wide card does not shrink when it needs less than it
    // has.
    const double extra = std::clamp(wideNeeded - grid.wideCardHeight, 0.0, spare);
    grid.wideCardHeight += extra;
    grid.smallCardHeight = column - grid.wideCardHeight;
}

double ramBarFill(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// Swings between -5 and 5 and repeats every pi units of t, about 3.14.
double PerformanceMotion::scanningBob(double t) {
    return 5 * std::sin(2 * t);
}

// Stays between 0.762 and 0.798 around a rest value of 0.78, with a cycle of about 2.51 units of
// t.
double PerformanceMotion::executionBreathScale(double t) {
    return 0.78 + 0.018 * std::sin(2.5 * t);
}

// Moves up to 6 either way in a cycle of about 4.19 units of t. That is slower than the scale, so
// size and position do not swing in step.
double PerformanceMotion::executionBreathOffset(double t) {
    return 6 * std::sin(1.5 * t);
}

// Goes from 0 and the full distance to 1 and no offset. The first value is clamped but the offset
// is not, so a progress that overshoots carries on past the resting place: 1.1 with a distance of
// 20 gives 1 and -2.
PerformanceEdgeMotion PerformanceMotion::edgeInsertion(double progress, double distance) {
    return {std::clamp(progress, 0.0, 1.0), (1 - progress) * distance};
}

// Blends the breathing pose into a fixed final one. At completion 0 the breath alone counts; at 1
// the scale is 1.18, the second value -28 and the breathing offset 0, so the motion comes to rest.
// Halfway, at t 0, the scale is 0.98 and the second value -14. Completion is not clamped, so
// values outside 0 to 1 extrapolate.
PerformanceHeroPose PerformanceMotion::executionHeroPose(double t, double completion) {
    const double running = 1 - completion;
    return {running * executionBreathScale(t) + completion * 1.18, completion * -28,
            running * executionBreathOffset(t)};
}

// Maps each row state to a shape, with text, symbol and colour where they apply. Failed and
// partial share symbol and colour, so the label is what tells them apart. The empty value after
// the switch covers a state outside the enum.
PerformanceRowIndicator executionRowIndicator(PerformanceExecutionRowProgress::State state) {
    using State = PerformanceExecutionRowProgress::State;
    using Shape = PerformanceRowIndicator::Shape;
    switch (state) {
        case State::pending:
            return {Shape::ring, {}, {}, {}, 0.32};
        case State::running:
            return {Shape::spinner, {}, {}, {}, 1};
        case State::succeeded:
            return {Shape::symbol, {}, "checkmark", {}, 1};
        case State::rehearsed:
            // Nothing changed and nothing failed: the check mark, dimmed.
            return {Shape::symbol, {}, "checkmark", {}, 0.42};
        case State::cancelled:
            return {Shape::label,
                    L("performance.execution.state.cancelled", "Cancelled"),
                    {},
                    {},
                    0.48};
        case State::failed:
            return {Shape::label, L("performance.execution.state.failed", "Failed"),
                    "exclamationmark.triangle.fill", "FFD36A", 1};
        case State::partial:
            return {Shape::label, L("performance.execution.state.partial", "Partly completed"),
                    "exclamationmark.triangle.fill", "FFD36A", 1};
    }
    return {};
}

// The reason is passed on for failed and partial rows alone; a row in any other state gets no tool
// tip, even if it has a reason stored.
std::optional<std::string> executionRowToolTip(const PerformanceExecutionRowProgress& row) {
    using State = PerformanceExecutionRowProgress::State;
    if (row.state != State::failed && row.state != State::partial)
        return std::nullopt;
    return row.reason;
}

}  // namespace brivane
