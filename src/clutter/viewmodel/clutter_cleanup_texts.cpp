/*
 * Turns a snapshot of the removal run into the words, numbers, indicator and button flags of the
 * cleanup card. clutterCleanupTexts fills what the phases share, then switches on the phase for
 * the title, the status lines and the indicator; finishedTitle and finishedSecondary serve both
 * finished phases. clutterLastCopyQuestion words the warning about groups that would lose every
 * copy, and its result feeds the confirming phase. Nothing here keeps state between calls.
 */
#include "clutter/viewmodel/clutter_cleanup_texts.h"

#include "platform/text/list_format.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

using platform::L;
using platform::Lf;
using platform::Lpf;
using Kind = ClutterCleanupPresentation::Phase::Kind;

namespace {

// The first match wins. The open log outranks the result, and a dry run comes before the counts
// because its successes moved nothing. With 0 removed and 3 failed the title says nothing was
// moved; 2 removed and 1 failed falls through to the phase.
std::string finishedTitle(const ClutterCleanupPresentation& p, bool showingLog) {
    if (showingLog)
        return L("clutter.cleanup.title.log", "Clutter Log");
    if (p.isDryRun)
        return L("clutter.cleanup.title.dry_run", "Dry Run Complete");
    // A run that moved nothing is no removal, whatever else it did.
    if (p.removedCount() == 0 && p.failedCount() > 0)
        return L("clutter.cleanup.title.nothing_moved", "Nothing Was Moved to the Trash");
    if (p.phase.kind == Kind::completedWithErrors)
        return L("clutter.cleanup.title.completed_with_errors",
                 "Removal Complete with Some Failures");
    return L("clutter.cleanup.title.completed", "Removal Complete");
}

std::string finishedSecondary(const ClutterCleanupPresentation& p) {
    if (p.isDryRun)
        return L("clutter.cleanup.status.dry_run", "Nothing was moved (dry run)");
    // Asked before the error phase, so a stopped run says what it left even if some items failed:
    // 12 items with 5 processed leave 7. The count goes in twice, to choose singular or plural and
    // to fill %lld.
    if (p.processedItems < p.totalItems) {
        return Lpf("clutter.cleanup.status.stopped",
                   static_cast<long long>(p.totalItems - p.processedItems),
                   "Stopped; %lld item was left in place", "Stopped; %lld items were left in place",
                   static_cast<long long>(p.totalItems - p.processedItems));
    }
    if (p.phase.kind == Kind::completedWithErrors)
        return L("clutter.cleanup.status.partial_failure", "Some items could not be removed");
    return L("clutter.cleanup.status.success", "Removed Successfully");
}

// The first groups by name, then how many more: "a.pdf, b.png, c.jpg, and 2 more".
constexpr std::size_t kNamedGroups = 3;
std::string lastCopyNames(const std::vector<ClutterLastCopyGroup>& groups,
                          const ClutterNameShower& showName) {
    std::vector<std::string> names;
    // An empty showName tests false, and the raw name is used.
    for (std::size_t i = 0; i < groups.size() && i < kNamedGroups; ++i)
        names.push_back(showName ? showName(groups[i].name) : groups[i].name);
    // The guard also keeps the unsigned subtraction from wrapping. 3 groups give three names
    // alone; 4 give three names and "1 more", added as a list entry so that localizedList joins it
    // like a name.
    if (groups.size() > kNamedGroups) {
        const auto more = static_cast<long long>(groups.size() - kNamedGroups);
        names.push_back(
            Lpf("clutter.cleanup.status.more_groups", more, "%lld more", "%lld more", more));
    }
    return platform::localizedList(names);
}

}  // namespace

ClutterLastCopyQuestion clutterLastCopyQuestion(const std::vector<ClutterLastCopyGroup>& groups,
                                                const ClutterNameShower& showName) {
    const auto count = static_cast<long long>(groups.size());
    ClutterLastCopyQuestion question;
    question.title = L("clutter.cleanup.title.confirm_all_copies", "Move All Copies to the Trash?");
    question.names = lastCopyNames(groups, showName);
    // Only the plural form carries the number; a single group gets the wording without it.
    question.consequence = Lpf("clutter.cleanup.status.confirm_all_copies", count,
                               "No copy of this file would be kept",
                               "No copy of these %lld files would be kept", count);
    question.bytes = formatByteCount(lastCopyBytes(groups));
    question.cancelText = L("common.cancel", "Cancel");
    question.confirmText = L("clutter.cleanup.move_all_copies", "Move All Copies");
    return question;
}

ClutterCleanupTexts clutterCleanupTexts(const ClutterCleanupPresentation& p, bool showingLog,
                                        const ClutterNameShower& showName) {
    ClutterCleanupTexts texts;
    // Stands for the running and finished phases; confirming and preparing replace it below, as
    // nothing has been moved by then.
    texts.processedBytes = formatByteCount(p.processedBytes);
    texts.doneText = L("common.done", "Done");
    texts.stopText = L("common.stop", "Stop");
    const bool finished = p.phase.isFinished();
    const bool confirming = p.phase.kind == Kind::confirming;
    texts.showsLogToggle = finished;
    texts.showsDone = finished;
    // Confirming has its own Cancel, so Stop is left for preparing and running.
    texts.showsStop = !finished && !confirming;
    texts.showsConfirmation = confirming;
    // Built in every phase because the two button texts are filled even while hidden; its title,
    // names, consequence and bytes are used for confirming only.
    const ClutterLastCopyQuestion question = clutterLastCopyQuestion(p.lastCopyGroups, showName);
    texts.cancelText = question.cancelText;
    texts.confirmText = question.confirmText;
    texts.logToggleText =
        showingLog ? L("common.hide_log", "Hide Log") : L("common.view_log", "View Log");
    // No default: a compiler that warns about unhandled enumerators can then point here when a
    // Kind is added, whose title and status lines would otherwise stay empty.
    switch (p.phase.kind) {
        case Kind::confirming:
            texts.title = question.title;
            texts.primaryStatus = question.names;
            texts.secondaryStatus = question.consequence;
            // What the groups named hold, beside their names.
            texts.processedBytes = question.bytes;
            texts.indicator = ClutterCleanupTexts::Indicator::warning;
            break;
        // The braces keep the two constants out of the later cases; C++ does not let a jump to a
        // later label skip their initialisation.
        case Kind::preparing: {
            const auto seconds = static_cast<long long>(p.phase.secondsLeft);
            const auto items = static_cast<long long>(p.totalItems);
            // A dry run moves nothing: its countdown says what it will do instead.
            texts.title =
                p.isDryRun ? Lpf("clutter.cleanup.title.preparing_dry_run", seconds,
                                 "Dry run in %lld second...", "Dry run in %lld seconds...", seconds)
                           : Lpf("clutter.cleanup.title.preparing", seconds,
                                 "Moving to the Trash in %lld second...",
                                 "Moving to the Trash in %lld seconds...", seconds);
            texts.primaryStatus = p.isDryRun
                                      ? Lpf("clutter.cleanup.status.preparing_dry_run", items,
                                            "Dry run: %lld item would move to the Trash",
                                            "Dry run: %lld items would move to the Trash", items)
                                      : Lpf("clutter.cleanup.status.preparing", items,
                                            "About to move %lld item to the Trash",
                                            "About to move %lld items to the Trash", items);
            texts.secondaryStatus = L("clutter.cleanup.status.can_cancel", "Click Stop to cancel");
            // Beside "12 items", what they hold: nothing has moved yet to count.
            texts.processedBytes = formatByteCount(p.totalBytes);
            texts.indicator = ClutterCleanupTexts::Indicator::secondsLeft;
            // A number alone beside a size reads as another count: it says it is seconds.
            texts.indicatorText =
                Lpf("clutter.cleanup.indicator.seconds_left", seconds, "%lld s", "%lld s", seconds);
            break;
        }
        case Kind::running:
            texts.title =
                p.isDryRun
                    ? L("clutter.cleanup.title.running_dry_run", "Dry run: checking files...")
                    : L("clutter.cleanup.title.running", "Moving files to the Trash...");
            // Without a current item a general word stands in, so the line is not blank.
            texts.primaryStatus =
                p.currentItemName ? (showName ? showName(*p.currentItemName) : *p.currentItemName)
                                  : L("clutter.cleanup.status.processing", "Processing");
            texts.secondaryStatus = p.category.title();
            texts.indicator = ClutterCleanupTexts::Indicator::spinner;
            break;
        case Kind::completed:
            texts.title = finishedTitle(p, showingLog);
            // Counts successes rather than processed items; in a dry run these are the items that
            // passed the checks.
            texts.primaryStatus = Lpf("clutter.cleanup.status.completed_count",
                                      static_cast<long long>(p.removedCount()), "%lld item",
                                      "%lld items", static_cast<long long>(p.removedCount()));
            texts.secondaryStatus = finishedSecondary(p);
            texts.indicator = ClutterCleanupTexts::Indicator::checkmark;
            break;
        case Kind::completedWithErrors:
            texts.title = finishedTitle(p, showingLog);
            // %@ takes text, so both counts become localized strings first: 5 outcomes with 1
            // failed read "Succeeded 4 · Failed 1".
            texts.primaryStatus =
                Lf("clutter.cleanup.status.completed_with_errors_count", "Succeeded %@ · Failed %@",
                   platform::localizedDecimal(p.removedCount()),
                   platform::localizedDecimal(p.failedCount()));
            texts.secondaryStatus = finishedSecondary(p);
            texts.indicator = ClutterCleanupTexts::Indicator::warning;
            break;
    }
    return texts;
}

}  // namespace brivane
