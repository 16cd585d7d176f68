/*
 * Turns the state of the Performance screens into the texts they show, mostly a localization key
 * with its English wording. The functions keep no state between calls: they read a task kind, a
 * category, a confirmation, a report or a presentation and pick a sentence. A confirmation is
 * worded by title, message and confirmActionTitle; a run by liveSubtitle while it goes on, then by
 * heroTitle, completionSubtitle and refusalReason. Those last ones test the report's counts in a
 * fixed order, and the first match wins, so moving a check changes what a mixed result says. The
 * rest fills the review cards and the recovery sheet.
 */
#include "performance/viewmodel/performance_texts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include "performance/viewmodel/performance_screen_values.h"
#include "platform/text/format_string.h"
#include "platform/text/list_format.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using Kind = PerformanceTaskKind;
using Category = PerformanceDetailCategory;
using RowState = PerformanceExecutionRowProgress::State;
using platform::L;
using platform::Lf;
using platform::Lpf;

// A middle dot with a space on each side; multiTaskStatus puts it between its counts, as in "2
// succeeded · 1 failed".
constexpr std::string_view kStatusSeparator = " \u00B7 ";

// The %lld in the texts stands for a long long, so sizes and report counts, which are unsigned,
// are converted here before they are formatted.
long long asCount(std::size_t value) {
    return static_cast<long long>(value);
}

}  // namespace

// Gives the longer help of a task kind, or nothing for a kind that has none. The switch names its
// kinds without a default, so a compiler that warns about unhandled enumerators points here when a
// kind is added.
std::optional<std::string> helpText(PerformanceTaskKind kind) {
    switch (kind) {
        case Kind::releaseRAM:
            return L("performance.task.release_ram.help",
                     "Your Mac\u2019s memory can often fill up, making apps and open files respond "
                     "slowly. Brivane can help the system clear unused data from memory and make "
                     "room for the apps that need it now.");
        case Kind::repairDiskPermissions:
            return L("performance.task.repair_disk_permissions.help",
                     "Verify and immediately repair damaged file and folder permissions in the "
                     "system so applications can run normally. This is often used to resolve "
                     "access-related issues.");
        case Kind::flushDNS:
            return L("performance.task.flush_dns.help",
                     "macOS keeps a local cache of resolved DNS queries for a period of time set "
                     "by DNS servers, but sometimes you may need to reset it immediately. For "
                     "example, reset it after a project on a server changes or a new one is "
                     "added.");
        case Kind::speedUpMail:
            return L("performance.task.mail_index.help",
                     "Reindex Mail\u2019s envelope database to improve inbox performance and "
                     "search speed. This is a safe, useful process and does not affect your email "
                     "in any way.");
        case Kind::releasePurgeableSpace:
            return L("performance.task.release_purgeable_space.help",
                     "macOS identifies purgeable space as data that can be safely removed when "
                     "more storage is needed. This usually includes cache files, temporary files, "
                     "and files that can be downloaded or recreated again.\n\nDeleting these files "
                     "does not affect critical files or normal application operation.");
        case Kind::reindexSpotlight:
            return L("performance.task.reindex_spotlight.help",
                     "This task fully reindexes the Mac\u2019s main search engine to improve "
                     "performance and accuracy. It should be run occasionally so Spotlight search "
                     "stays efficient for your search needs. Search may be unavailable in some "
                     "apps while reindexing.");
        // These kinds have no help text. They are listed by name so that leaving one out stays a
        // visible choice.
        case Kind::maintenance:
        case Kind::clearFontCaches:
        case Kind::loginItem:
        case Kind::backgroundItem:
            break;
    }
    // Nothing, rather than an empty text, so a caller can tell that there is no help to offer.
    return std::nullopt;
}

// Words a kind as work under way. liveSubtitle falls back on it for the first task of a run, so a
// change here also shows there.
std::string runningHeadline(PerformanceTaskKind kind) {
    switch (kind) {
        case Kind::releaseRAM:
            return L("performance.task.running.release_ram", "Freeing available RAM...");
        case Kind::repairDiskPermissions:
            return L("performance.task.running.repair_disk_permissions",
                     "Repairing disk permissions...");
        case Kind::maintenance:
            return L("performance.task.running.maintenance",
                     "Running system maintenance scripts...");
        case Kind::flushDNS:
            return L("performance.task.running.flush_dns", "Refreshing DNS cache...");
        case Kind::speedUpMail:
            return L("performance.task.running.mail_index", "Optimizing Mail index...");
        case Kind::releasePurgeableSpace:
            return L("performance.task.running.purgeable_space", "Releasing purgeable space...");
        case Kind::reindexSpotlight:
            return L("performance.task.running.spotlight", "Reindexing Spotlight...");
        case Kind::clearFontCaches:
            return L("performance.task.running.font_caches", "Clearing font caches...");
        case Kind::loginItem:
            return L("performance.task.running.login_item", "Removing login items...");
        case Kind::backgroundItem:
            return L("performance.task.running.background_item",
                     "Disabling and backing up background items...");
    }
    // Reached only by a value outside the named kinds. Without this return such a value would run
    // off the end of the function, which is undefined behaviour.
    return {};
}

// Words a kind as done. It sees the kind and not the outcome, so a caller has to know that the
// task succeeded before it shows this text.
std::string completionHeadline(PerformanceTaskKind kind) {
    switch (kind) {
        case Kind::releaseRAM:
            return L("performance.task.completion.release_ram", "RAM release completed");
        case Kind::repairDiskPermissions:
            return L("performance.task.completion.repair_disk_permissions",
                     "Disk permissions repaired");
        case Kind::maintenance:
            return L("performance.task.completion.maintenance", "System maintenance scripts ran");
        case Kind::flushDNS:
            return L("performance.task.completion.flush_dns", "DNS cache refreshed");
        case Kind::speedUpMail:
            return L("performance.task.completion.mail_index", "Mail index optimized");
        case Kind::releasePurgeableSpace:
            return L("performance.task.completion.purgeable_space", "Purgeable space released");
        case Kind::reindexSpotlight:
            return L("performance.task.completion.spotlight", "Spotlight index rebuilt");
        case Kind::clearFontCaches:
            return L("performance.task.completion.font_caches", "Font caches cleared");
        case Kind::loginItem:
            return L("performance.task.completion.login_item", "Login items removed");
        case Kind::backgroundItem:
            return L("performance.task.completion.background_item", "Background items disabled");
    }
    return {};
}

// Explains what still happens after a task has ended, for the kinds where the user may otherwise
// wonder: a cache that refills, space that is reclaimed later, an index that is rebuilt in the
// background.
std::optional<std::string> completionExplainer(PerformanceTaskKind kind) {
    switch (kind) {
        case Kind::flushDNS:
            return L("performance.task.explainer.flush_dns",
                     "The system DNS resolution cache has been cleared and mDNSResponder has been "
                     "told to reset. Browsers and apps that are already open will use fresh "
                     "resolution results for future network requests.");
        // The text names the command, the wait of 2 seconds and the second reading of the
        // capacity. If the task's way of working changes, this wording has to change with it.
        case Kind::releasePurgeableSpace:
            return L("performance.task.explainer.purgeable_space",
                     "tmutil returns immediately after asking APFS to release local snapshots, "
                     "then APFS detaches snapshots and reclaims space in the background. Brivane "
                     "waited 2 seconds and read capacity again, so you are seeing the portion "
                     "already reclaimed. The rest should finish over the next few minutes; you "
                     "can check later in About This Mac > Storage.");
        case Kind::reindexSpotlight:
            return L("performance.task.explainer.spotlight",
                     "macOS deleted the existing index and started rebuilding it in the "
                     "background. Spotlight search (Command-Space) results will gradually return "
                     "over the next few hours because rebuilding the index must scan the whole "
                     "disk.");
        case Kind::clearFontCaches:
            return L("performance.task.explainer.font_caches",
                     "macOS reset the font database. It will rebuild automatically the next time "
                     "you open a new document or app. Fonts may appear a second or two slower at "
                     "first, then return to normal. No restart is needed.");
        // Unlike the headline switches, this one has a default: a kind added later gets no
        // explainer, and the compiler gives no hint about it.
        default:
            break;
    }
    return std::nullopt;
}

// The category's heading. It shares its name with the overload for a confirmation further down;
// the argument's type decides which one is called.
std::string title(PerformanceDetailCategory category) {
    switch (category) {
        case Category::maintenance:
            return L("performance.detail.category.maintenance.title",
                     "Performance Maintenance Tasks");
        case Category::loginItems:
            return L("performance.detail.category.login_items.title", "Login Items");
        case Category::backgroundItems:
            return L("performance.detail.category.background_items.title", "Background Items");
    }
    return {};
}

std::string categoryDescription(PerformanceDetailCategory category) {
    switch (category) {
        case Category::maintenance:
            return L("performance.detail.category.maintenance.description",
                     "macOS is good at maintaining itself, but there is still room for "
                     "improvement. We prepared suggested maintenance tasks to help your Mac reach "
                     "its best performance.");
        case Category::loginItems:
            return L("performance.detail.category.login_items.description",
                     "Manage applications that can start automatically when you log in. Do not "
                     "let your Mac waste too much performance on processes you do not need.");
        case Category::backgroundItems:
            return L("performance.detail.category.background_items.description",
                     "Manage processes and applications that run in the background. You may not "
                     "need or want some processes or applications to run in the background.");
    }
    return {};
}

// Login items and background items share "Remove" here, while the confirmation that follows has
// its own wording for each of them.
std::string footerActionTitle(PerformanceDetailCategory category) {
    if (category == Category::maintenance)
        return L("performance.detail.footer.run", "Run");
    return L("performance.detail.footer.remove", "Remove");
}

// The note tells what running the category's tasks will do. The report matters for login items
// alone; for the other two categories the text depends on the category only.
std::string executionModeNote(PerformanceDetailCategory category,
                              const PerformanceOptimizationReport& report) {
    switch (category) {
        case Category::maintenance:
            return L("performance.detail.execution_mode.maintenance",
                     "Executable tasks will perform real maintenance. Medium-risk items ask for "
                     "confirmation first.");
        case Category::loginItems:
            // Listing, removing and restoring login items all go through the one tool.
            if (report.loginItemsUnavailable)
                return L("performance.detail.execution_mode.login_items_unavailable",
                         "Login items cannot be listed, removed or restored on this system: "
                         "the tool they need (osascript) cannot start.");
            // The normal case, given when the tool can start. It must stay behind the check above,
            // or the note would promise a backup and a restore that cannot be done.
            return L("performance.detail.execution_mode.login_items",
                     "Information is backed up before removal and can be restored from Disabled "
                     "Items. First use requires System Events authorization.");
        case Category::backgroundItems:
            return L("performance.detail.execution_mode.background_items",
                     "The plist is backed up before disablement and can be restored from "
                     "Disabled Items.");
    }
    return {};
}

// Asks about the whole batch. The count is passed twice: first to choose between the singular and
// the plural text, then to fill the %lld. One maintenance task gives "Run 1 performance task?",
// three login items give "Remove 3 login items?".
std::string title(const PerformanceExecutionConfirmation& confirmation) {
    // Counts all tasks of the confirmation, also those that the message below does not name
    // because it stops after a few titles.
    const long long count = asCount(confirmation.tasks.size());
    switch (confirmation.category) {
        case Category::maintenance:
            return Lpf("performance.execution.confirmation.maintenance.title", count,
                       "Run %lld performance task?", "Run %lld performance tasks?", count);
        case Category::loginItems:
            return Lpf("performance.execution.confirmation.login_items.title", count,
                       "Remove %lld login item?", "Remove %lld login items?", count);
        case Category::backgroundItems:
            return Lpf("performance.execution.confirmation.background_items.title", count,
                       "Disable %lld background item?", "Disable %lld background items?", count);
    }
    return {};
}

namespace {

// Declared ahead because message calls it before its definition. The unnamed namespaces of one
// source file are the same namespace, so this declaration and the later definition are one
// function.
std::string liveMessage(const PerformanceExecutionConfirmation& confirmation);

}  // namespace

// The body of the confirmation. The live text is built in both modes: a live run shows it as it
// is, a dry run puts it inside a sentence that says nothing will change.
std::string message(const PerformanceExecutionConfirmation& confirmation) {
    const std::string live = liveMessage(confirmation);
    if (!confirmation.dryRun)
        return live;
    // The live text goes in whole as the %@ argument, so the user of a dry run still reads what
    // the real run would do, and the two modes cannot drift apart in wording.
    return Lf("performance.execution.confirmation.dry_run_message",
              "Dry-run test mode: every task is only checked, and nothing will actually be "
              "changed. A live run does this: %@",
              live);
}

namespace {

// Names the first tasks of the batch and counts the others. Six tasks give four titles and a
// remaining of 2, so the text ends its list with "plus 2 more"; four tasks give four titles and a
// remaining of 0, and the sentence without a count is used.
std::string liveMessage(const PerformanceExecutionConfirmation& confirmation) {
    // Keeps the sentence readable for a long batch; the tasks beyond this number appear as a
    // count. Raising it needs no other change, since the remainder is worked out from the titles
    // collected.
    constexpr std::size_t kListed = 4;
    std::vector<std::string> titles;
    // Names from disk: what would reorder or break the sentence is spelled out.
    for (std::size_t i = 0; i < confirmation.tasks.size() && i < kListed; ++i)
        titles.push_back(platform::visibleName(confirmation.tasks[i].title()));
    // Joins the titles by the rules for lists of the user's language, rather than with a fixed
    // comma.
    const std::string joined = platform::localizedList(titles);
    // The loop adds at most one title per task, so this unsigned subtraction cannot wrap below
    // zero. It is 0 for up to four tasks, an empty batch included.
    const long long remaining = asCount(confirmation.tasks.size() - titles.size());
    switch (confirmation.category) {
        case Category::maintenance:
            // The remainder has sentences of its own, so that a short batch does not read "plus 0
            // more tasks".
            if (remaining == 0)
                return Lf("performance.execution.confirmation.maintenance.message",
                          "These tasks include system operations that require confirmation or "
                          "administrator authorization: %@. Brivane will record an audit log; "
                          "long tasks such as Spotlight continue in the background through macOS.",
                          joined);
            // Here remaining is at least 1. It chooses the singular or the plural text and then
            // comes again as the last argument, because the %@ for the titles stands before the
            // %lld in the text.
            return Lpf(
                "performance.execution.confirmation.maintenance.message_with_remaining_count",
                remaining,
                "These tasks include system operations that require confirmation or administrator "
                "authorization: %@, plus %lld more task. Brivane will record an audit log; long "
                "tasks such as Spotlight continue in the background through macOS.",
                "These tasks include system operations that require confirmation or "
                "administrator authorization: %@, plus %lld more tasks. Brivane will record "
                "an audit log; long tasks such as Spotlight continue in the background "
                "through macOS.",
                joined, remaining);
        case Category::loginItems:
            if (remaining == 0)
                return Lf("performance.execution.confirmation.login_items.message",
                          "Brivane will remove these login items through System Events: %@. macOS "
                          "may request Automation permission the first time. You can restore them "
                          "from Disabled Items at any time.",
                          joined);
            // The singular form is about the remainder, not the batch: "plus 1 more item" means
            // five login items in all, so even that text goes on with "restore them".
            return Lpf(
                "performance.execution.confirmation.login_items.message_with_remaining_count",
                remaining,
                "Brivane will remove these login items through System Events: %@, plus %lld more "
                "item. macOS may request Automation permission the first time. You can restore "
                "them from Disabled Items at any time.",
                "Brivane will remove these login items through System Events: %@, plus %lld "
                "more items. macOS may request Automation permission the first time. You can "
                "restore them from Disabled Items at any time.",
                joined, remaining);
        case Category::backgroundItems:
            if (remaining == 0)
                return Lf("performance.execution.confirmation.background_items.message",
                          "Brivane will back up each plist to Disabled Items, then use launchctl "
                          "to unload it and move the original file: %@. You can restore it from "
                          "Disabled Items at any time.",
                          joined);
            // As for login items, a remainder of 1 still means five items, hence "restore them" in
            // both forms. The sentence without a remainder speaks of "each plist" and "it"
            // instead.
            return Lpf(
                "performance.execution.confirmation.background_items.message_with_remaining_count",
                remaining,
                "Brivane will back up each plist to Disabled Items, then use launchctl to unload "
                "it and move the original file: %@, plus %lld more item. You can restore them from "
                "Disabled Items at any time.",
                "Brivane will back up each plist to Disabled Items, then use launchctl to unload "
                "it and move the original file: %@, plus %lld more items. You can restore them "
                "from Disabled Items at any time.",
                joined, remaining);
    }
    return {};
}

}  // namespace

// The button that starts the run. The dry run is tested before the category, so in that mode the
// button cannot say that anything will be removed or disabled.
std::string confirmActionTitle(const PerformanceExecutionConfirmation& confirmation) {
    if (confirmation.dryRun)
        return L("performance.execution.confirmation.confirm_dry_run", "Start Dry Run");
    switch (confirmation.category) {
        case Category::maintenance:
            // The same key as the footer button's "Run" in footerActionTitle. A new wording has to
            // be made in both places, or one key would carry two English texts.
            return L("performance.detail.footer.run", "Run");
        case Category::loginItems:
            return L("performance.execution.confirmation.remove_and_backup", "Remove and Back Up");
        case Category::backgroundItems:
            return L("performance.execution.confirmation.disable_and_backup",
                     "Disable and Back Up");
    }
    return {};
}

namespace {

// A reverted target is a failure: the change did not hold.
std::size_t failedLikeCount(const PerformanceExecutionReport& report) {
    // Adds the two counts, so one failed and two reverted targets make 3. heroTitle and
    // completionSubtitle both ask here, which keeps a reverted change from being left out by one
    // of them.
    return report.failedCount() + report.targetRevertedCount();
}

// What every task of a run does to its item, so a result can name it: background items
// are disabled, login items removed, anything else run.
enum class RunVerb { disable, remove, run };

// Looks for one action shared by all results. Three results that disable launchd items give
// disable; two of those and one of another action give run, because the more general wording holds
// for a mixed batch too.
RunVerb runVerb(const PerformanceExecutionReport& report) {
    const auto all = [&](PerformanceActionKind action) {
        // std::all_of is true for an empty range. Without this check a report with no results
        // would pass the first test below and be worded as if it had disabled background items.
        return !report.results.empty() &&
               std::all_of(report.results.begin(), report.results.end(),
                           [&](const auto& result) { return result.plan().action() == action; });
    };
    if (all(PerformanceActionKind::disableLaunchdItem))
        return RunVerb::disable;
    if (all(PerformanceActionKind::disableLoginItem))
        return RunVerb::remove;
    return RunVerb::run;
}

// A dry run that the helper would refuse says so, as the live run would meet it.
std::string dryRunRefusedSubtitle(const PerformanceExecutionReport& report) {
    // dryRunSubtitle comes here only when something was denied, so refused is at least 1, while
    // would may be 0. That is why the 0 is tested below and gets sentences without a second
    // number.
    const long long refused = asCount(report.deniedCount());
    const long long would = asCount(report.wouldExecuteCount());
    const RunVerb verb = runVerb(report);
    if (would == 0) {
        switch (verb) {
            case RunVerb::disable:
                return Lpf("performance.execution.completion.dry_run.refused.disable", refused,
                           "Dry run: %lld item would not be disabled: helper unavailable. "
                           "Nothing was changed.",
                           "Dry run: %lld items would not be disabled: helper unavailable. "
                           "Nothing was changed.",
                           refused);
            // Login items have no text of their own for this case and share the one about
            // performance tasks. Both verbs are named, so a verb added later is not swallowed by a
            // default.
            case RunVerb::remove:
            case RunVerb::run:
                break;
        }
        return Lpf("performance.execution.completion.dry_run.refused.run", refused,
                   "Dry run: %lld performance task would not run: helper unavailable. Nothing "
                   "was changed.",
                   "Dry run: %lld performance tasks would not run: helper unavailable. Nothing "
                   "was changed.",
                   refused);
    }
    // A mixed result, for example "Dry run: 2 would run, 1 would not: helper unavailable." The
    // sentence has two numbers and no noun that follows either of them, so it needs no singular
    // and plural forms.
    return Lf("performance.execution.completion.dry_run.refused.some",
              "Dry run: %lld would run, %lld would not: helper unavailable. Nothing was changed.",
              would, refused);
}

// Words a dry run in the conditional, by what the tasks would have done. Denied tasks are looked
// at first: any denial has to be told, even if other tasks would have run.
std::string dryRunSubtitle(const PerformanceExecutionReport& report) {
    if (report.deniedCount() > 0)
        return dryRunRefusedSubtitle(report);
    // completionSubtitle calls this function only with at least one task that would run or was
    // denied. With no denial left at this point, the count is at least 1.
    const long long count = asCount(report.wouldExecuteCount());
    switch (runVerb(report)) {
        case RunVerb::disable:
            return Lpf("performance.execution.completion.dry_run.disable", count,
                       "Dry run: %lld item would be disabled. Nothing was changed.",
                       "Dry run: %lld items would be disabled. Nothing was changed.", count);
        case RunVerb::remove:
            return Lpf("performance.execution.completion.dry_run.remove", count,
                       "Dry run: %lld item would be removed. Nothing was changed.",
                       "Dry run: %lld items would be removed. Nothing was changed.", count);
        case RunVerb::run:
            break;
    }
    // The general wording, for maintenance tasks and for batches of different actions.
    return Lpf("performance.execution.completion.dry_run.run", count,
               "Dry run: %lld performance task would run. Nothing was changed.",
               "Dry run: %lld performance tasks would run. Nothing was changed.", count);
}

// Words tasks that were refused in a live run; a dry run with denials has already gone to
// dryRunSubtitle. completionSubtitle asks for it last, after successes, blocked tasks and
// failures, so it speaks for a run where none of those occurred.
std::string deniedSubtitle(const PerformanceExecutionReport& report) {
    const long long count = asCount(report.deniedCount());
    switch (runVerb(report)) {
        case RunVerb::disable:
            return Lpf("performance.execution.completion.denied.disable", count,
                       "%lld item was not disabled", "%lld items were not disabled", count);
        case RunVerb::remove:
            return Lpf("performance.execution.completion.denied.remove", count,
                       "%lld item was not removed", "%lld items were not removed", count);
        case RunVerb::run:
            break;
    }
    return Lpf("performance.execution.completion.denied.run", count,
               "%lld performance task was not run", "%lld performance tasks were not run", count);
}

}  // namespace

// Explains why the list of login items may be missing or incomplete. The two flags are tested by
// how final they are: if the tool cannot start, advice about permissions would not help, so that
// case comes first and wins when both flags are set.
std::optional<LoginItemsNotice> loginItemsNotice(const PerformanceOptimizationReport& report) {
    if (report.loginItemsUnavailable) {
        return LoginItemsNotice{
            L("performance.login_items.unavailable.title", "Login items unavailable"),
            L("performance.login_items.unavailable.body",
              "The tool that lists login items (osascript) cannot start on this system, so "
              "login items could not be read. No permission can change that."),
            false};
    }
    // Here the user can do something about it, and the last value is true, where the case above
    // has false.
    if (report.loginItemsAutomationDenied) {
        return LoginItemsNotice{
            L("performance.login_items.automation_denied.title", "Login items scan incomplete"),
            L("performance.login_items.automation_denied.body",
              "Brivane does not have Automation permission for System Events, so it cannot read "
              "login items manually added by the user. Allow Brivane to control System Events "
              "in System Settings > Privacy & Security > Automation, then scan again."),
            true};
    }
    // Neither flag is set, so there is nothing to explain and no notice to show.
    return std::nullopt;
}

// Finds one reason to show for a refused run. It needs a report and the completed phase; while a
// run is under way it gives nothing, even if a report is already there.
std::optional<std::string> refusalReason(const PerformanceExecutionPresentation& presentation) {
    if (!presentation.report ||
        presentation.phase != PerformanceExecutionPresentation::Phase::completed)
        return std::nullopt;
    // Takes the results in order and stops at the first denied one whose message yields words. If
    // the first denial has none and the second has "x", the answer is "x".
    for (const auto& result : presentation.report->results) {
        if (result.outcome() != PerformanceExecutionOutcome::denied)
            continue;
        // The message goes through reasonInWords, and it is that result which is tested: a denial
        // whose reason comes back empty is passed over instead of showing a blank line.
        const std::string reason = reasonInWords(result.message());
        if (!reason.empty())
            return reason;
    }
    // The loop ends without an answer in two cases: nothing was denied, which needs no reason, or
    // the denials had no words, which gets the general sentence below.
    if (presentation.report->deniedCount() == 0)
        return std::nullopt;
    return L("performance.execution.denied.no_reason",
             "It was refused before it could run, so nothing was changed.");
}

// The headline of a run. The checks go from the running phase through success, dry run, refusal
// and block to failure, and the first that applies is the answer.
std::string heroTitle(const PerformanceExecutionPresentation& presentation) {
    const std::string completed = L("performance.execution.title.completed", "Task completed!");
    if (presentation.phase == PerformanceExecutionPresentation::Phase::running)
        return L("performance.execution.title.running", "Running performance maintenance tasks...");
    // A presentation that is past running but carries no report is worded as completed;
    // completionSubtitle treats it in the same way.
    if (!presentation.report)
        return completed;
    const auto& report = *presentation.report;
    // One executed task is enough for this title, whatever became of the others. With one executed
    // and two denied, the checks for denials below are not reached.
    if (report.executedCount() >= 1)
        return completed;
    // A dry run gets its own title once it planned or was refused something. It must come before
    // the checks for denials, which would otherwise call a refused rehearsal "Not run yet".
    if (report.mode == PerformanceExecutionMode::dryRun &&
        (report.wouldExecuteCount() >= 1 || report.deniedCount() >= 1))
        return L("performance.execution.title.dry_run", "Dry run");
    // The narrower title needs all three conditions: a denial, nothing blocked, and only results
    // that disable launchd items. With a blocked task or any other action among them, the next
    // check answers instead.
    if (report.deniedCount() > 0 && report.blockedCount() == 0 &&
        runVerb(report) == RunVerb::disable)
        return L("performance.execution.title.not_disabled", "Not disabled");
    if (report.blockedCount() > 0 || report.deniedCount() > 0)
        return L("performance.execution.title.not_run", "Not run yet");
    // Nothing was executed, blocked or denied when this is reached, so failures and reverted
    // targets are what is left to report.
    if (failedLikeCount(report) >= 1)
        return L("performance.execution.title.failed", "Task failed");
    // None of the counts above was positive, so the title claims neither success nor failure.
    return L("performance.execution.title.processed", "Task processed");
}

// Writes a size in powers of 1024, although the units read MB and GB. Below 1024 × 1024 × 1024
// bytes it gives whole megabytes, so 536870912 bytes read "512 MB"; from there on it gives
// gigabytes with at most two decimals, so 1610612736 bytes read "1.5 GB".
std::string memoryByteCountText(std::uint64_t bytes) {
    constexpr double kMiB = 1024.0 * 1024.0;
    constexpr double kGiB = kMiB * 1024.0;
    const double value = static_cast<double>(bytes);
    if (value < kGiB)
        return platform::formatString("%lld MB",
                                      static_cast<long long>(std::llround(value / kMiB)));
    std::string number = platform::formatString("%.2f", value / kGiB);
    // Drops zeros that say nothing: "1.50" becomes "1.5" and "2.00" becomes "2.". Two decimals are
    // always written, so the loop meets the point before any digit of the whole part: "10.00"
    // stops at "10." and keeps its 10.
    while (!number.empty() && number.back() == '0')
        number.pop_back();
    // Removes the point left over from a whole number, "2." to "2". It has to follow the loop,
    // since before it the point is not yet the last character.
    if (!number.empty() && number.back() == '.')
        number.pop_back();
    return number + " GB";
}

// The line under the headline while a run goes on. It speaks for the first task of the
// presentation only; a memory release with progress is told phase by phase, anything else by its
// running headline.
std::string liveSubtitle(const PerformanceExecutionPresentation& presentation) {
    // Guards the call of front below, which is undefined on an empty vector. The literal is 0LL
    // because the text's %lld takes a long long.
    if (presentation.tasks.empty())
        return Lf("performance.execution.current_task.count", "%lld performance tasks", 0LL);
    const PerformanceTask& first = presentation.tasks.front();
    // Progress alone is not enough: the first task must be the memory release as well, or its
    // phases would be shown under the name of another task.
    if (presentation.ramProgress && first.kind() == Kind::releaseRAM) {
        using Phase = PerformanceRAMReleaseProgress::Phase;
        switch (presentation.ramProgress->phase) {
            case Phase::preflight:
                return L("performance.execution.ram.preflight", "Reading memory state...");
            case Phase::allocating:
                // The one phase with a number that changes: with 1610612736 bytes allocated the
                // line ends in "allocated 1.5 GB".
                return Lf("performance.execution.ram.allocating",
                          "Applying memory pressure \u00B7 allocated %@",
                          memoryByteCountText(presentation.ramProgress->allocatedBytes));
            case Phase::holding:
                return L("performance.execution.ram.holding",
                         "Holding pressure so macOS can reclaim inactive memory...");
            case Phase::releasing:
                return L("performance.execution.ram.releasing", "Organizing available memory...");
            case Phase::finished:
                return L("performance.execution.ram.finishing", "Organizing results");
        }
    }
    // Serves any other kind, and a memory release for which no progress has been reported yet.
    return runningHeadline(first.kind());
}

// Tells the result of a run with a count. It names one group of tasks, the first of these that is
// not empty: for a dry run the planned or refused ones, then executed, blocked, failed and denied.
// Three executed and one failed task read "3 performance tasks completed successfully".
std::string completionSubtitle(const PerformanceExecutionPresentation& presentation) {
    // The number of tasks that were asked for, not of those that did something. It is used where
    // no report exists or none of the report's counts applies.
    const long long taskCount = asCount(presentation.tasks.size());
    if (!presentation.report)
        return Lpf("performance.execution.completion.tasks_completed", taskCount,
                   "%lld performance task completed", "%lld performance tasks completed",
                   taskCount);
    const auto& report = *presentation.report;
    // Stands before the other counts so that a rehearsal with denials is worded as a dry run and
    // does not reach deniedSubtitle, which speaks of a real attempt.
    if (report.mode == PerformanceExecutionMode::dryRun &&
        (report.wouldExecuteCount() >= 1 || report.deniedCount() >= 1))
        return dryRunSubtitle(report);
    if (report.executedCount() >= 1)
        return Lpf("performance.execution.completion.tasks_succeeded",
                   asCount(report.executedCount()), "%lld performance task completed successfully",
                   "%lld performance tasks completed successfully",
                   asCount(report.executedCount()));
    if (report.blockedCount() >= 1)
        return Lpf("performance.execution.completion.tasks_blocked", asCount(report.blockedCount()),
                   "%lld performance task blocked by safety policy",
                   "%lld performance tasks blocked by safety policy",
                   asCount(report.blockedCount()));
    // The sum from failedLikeCount, so a change that was reverted is counted as a failed task in
    // this sentence.
    if (failedLikeCount(report) >= 1)
        return Lpf("performance.execution.completion.tasks_failed",
                   asCount(failedLikeCount(report)), "%lld performance task failed",
                   "%lld performance tasks failed", asCount(failedLikeCount(report)));
    if (report.deniedCount() >= 1)
        return deniedSubtitle(report);
    // The neutral end: with nothing executed, blocked, failed or denied, the text says that the
    // tasks were processed and leaves open how.
    return Lpf("performance.execution.completion.tasks_processed", taskCount,
               "%lld performance task processed", "%lld performance tasks processed", taskCount);
}

// One line for a run of several tasks. Unlike completionSubtitle it lists the groups side by side,
// so a mixed result is told in full.
std::string multiTaskStatus(const PerformanceExecutionPresentation& presentation) {
    if (!presentation.report)
        return Lpf("performance.execution.multi_task.processed", asCount(presentation.tasks.size()),
                   "%lld performance task processed", "%lld performance tasks processed",
                   asCount(presentation.tasks.size()));
    // A rehearsal ran nothing: it says what it planned, not that anything failed.
    if (presentation.report->mode == PerformanceExecutionMode::dryRun)
        return compactExecutionStatus(*presentation.report);
    // The counts come from the progress of the rows on the screen and not from the report's
    // results, so the line agrees with what the rows above it show.
    const auto summary =
        PerformanceMaintenanceCompletionSummary::fromRows(presentation.taskProgresses, {});
    if (!summary.hasFailures())
        return L("performance.execution.multi_task.all_succeeded", "All completed successfully");
    // Each group adds a segment only when it has tasks. With 2 executed, 0 partial, 1 failed and 0
    // cancelled the line is "2 succeeded · 1 failed".
    std::vector<std::string> segments;
    if (summary.executedCount >= 1)
        segments.push_back(Lf("performance.execution.multi_task.succeeded_count", "%lld succeeded",
                              static_cast<long long>(summary.executedCount)));
    if (summary.partialCount >= 1)
        segments.push_back(Lf("performance.execution.multi_task.partial_count",
                              "%lld partly completed",
                              static_cast<long long>(summary.partialCount)));
    if (summary.failedCount >= 1)
        segments.push_back(Lf("performance.execution.multi_task.failed_count", "%lld failed",
                              static_cast<long long>(summary.failedCount)));
    if (summary.cancelledCount >= 1)
        segments.push_back(Lf("performance.execution.multi_task.cancelled_count", "%lld cancelled",
                              static_cast<long long>(summary.cancelledCount)));
    // The summary reports failures but all four counts are below 1. The general text keeps the
    // line from being empty.
    if (segments.empty())
        return Lpf("performance.execution.multi_task.processed", asCount(presentation.tasks.size()),
                   "%lld performance task processed", "%lld performance tasks processed",
                   asCount(presentation.tasks.size()));
    std::string text;
    // The separator goes before every segment but the first, so a single segment stands alone and
    // the line neither starts nor ends with a dot.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            text += kStatusSeparator;
        text += segments[i];
    }
    return text;
}

// Having a summary is what switches the card from suggesting to reporting. The suggested number is
// the length of the whole maintenance list, without the filter that recommendedMaintenanceTasks
// applies.
std::string maintenanceCardTitle(
    const PerformanceOptimizationReport& report,
    const std::optional<PerformanceMaintenanceCompletionSummary>& summary) {
    if (!summary)
        return Lpf("performance.review.maintenance.suggested_count",
                   asCount(report.maintenanceTasks.size()), "%lld suggested maintenance task",
                   "%lld suggested maintenance tasks", asCount(report.maintenanceTasks.size()));
    // Counts the executed tasks alone; partial, failed and cancelled ones are not in this number.
    return Lpf("performance.review.maintenance.completed_count", summary->executedCount,
               "%lld completed maintenance task", "%lld completed maintenance tasks",
               static_cast<long long>(summary->executedCount));
}

// Follows the same switch as the title: a summary takes precedence over the list of tasks, so a
// finished run is not answered with an invitation to run it.
std::string maintenanceCardSubtitle(
    const PerformanceOptimizationReport& report,
    const std::optional<PerformanceMaintenanceCompletionSummary>& summary) {
    if (summary)
        return L("performance.review.maintenance.completed_subtitle",
                 "Your Mac is in better shape now.");
    if (!report.maintenanceTasks.empty())
        return L("performance.review.maintenance.ready_subtitle",
                 "A weekly set of recommended maintenance tasks is ready. Run these tasks to keep "
                 "your Mac in good shape.");
    return L("performance.review.maintenance.empty_subtitle",
             "No maintenance tasks need to run immediately.");
}

// The maintenance tasks that can be offered for a run, in the report's order. They are copies, so
// the result stays valid when the report is replaced.
std::vector<PerformanceTask> recommendedMaintenanceTasks(
    const PerformanceOptimizationReport& report) {
    std::vector<PerformanceTask> tasks;
    for (const auto& task : report.maintenanceTasks) {
        // A task has to pass all three tests: it is available, the safety decision does not block
        // it, and it is not the memory release, which has a card of its own.
        if (task.availability().isAvailable() && task.risk() != PerformanceRiskLevel::blocked &&
            task.kind() != Kind::releaseRAM)
            tasks.push_back(task);
    }
    return tasks;
}

// Picks up to three tasks of different kinds for the card. It does not look at availability or
// risk, so the preview can show a task that recommendedMaintenanceTasks leaves out. From
// releaseRAM, flushDNS, flushDNS, speedUpMail, reindexSpotlight, clearFontCaches it keeps
// flushDNS, speedUpMail and reindexSpotlight.
std::vector<PerformanceTask> maintenancePreviewTasks(const PerformanceOptimizationReport& report) {
    constexpr std::size_t kPreviewCount = 3;
    std::vector<PerformanceTask> kept;
    std::set<Kind> kinds;
    for (const auto& task : report.maintenanceTasks) {
        // Tested before the task is looked at, so the list cannot grow past three and the rest of
        // the report is not read.
        if (kept.size() == kPreviewCount)
            break;
        // The insert both asks and records: its second value is false for a kind that was there
        // already. The memory release is tested first and so does not enter the set.
        if (task.kind() == Kind::releaseRAM || !kinds.insert(task.kind()).second)
            continue;
        kept.push_back(task);
    }
    return kept;
}

// Finds a path whose icon can stand for all login items: the first one that exists. The check is
// passed in, so a test can answer it without touching the disk; it must hold a callable, since
// calling an empty std::function throws.
std::optional<std::string> representativeLoginItemIconPath(
    const PerformanceOptimizationReport& report,
    const std::function<bool(const std::string&)>& exists) {
    for (const auto& task : report.loginItems) {
        // The target path is the fallback for an item without an icon path. An item whose icon
        // path is set but does not exist is not tried again by its target; the search moves on to
        // the next item.
        const std::string candidate = task.iconPath().value_or(task.targetPath());
        if (exists(candidate))
            return candidate;
    }
    // No item has an existing path, or there are no login items, and the caller has to do without
    // a picture.
    return std::nullopt;
}

std::string completionChipLabel(const PerformanceMaintenanceCompletionSummary& summary) {
    if (summary.hasFailures())
        return L("performance.maintenance.completion.done_with_failures", "Done with Failures");
    return L("performance.maintenance.completion.done", "Done");
}

// Shortens a relative path to its last folder and name: "a/b/c.txt" becomes "b/c.txt". An absolute
// path is returned whole.
std::string shortDisplayPath(std::string_view text) {
    if (!text.empty() && text.front() == '/')
        return std::string(text);
    // A relative path: its parent folder's name and its own last component.
    std::vector<std::string> parts = platform::splitNonEmpty(text, '/');
    // Text that does not start with a slash has at least one part unless it is empty. So this
    // returns the empty text as it is and keeps back from being called on an empty vector.
    if (parts.empty())
        return std::string(text);
    const std::string last = parts.back();
    std::string parent;
    if (parts.size() >= 2) {
        parent = parts[parts.size() - 2];
    } else {
        // Relative to the current folder: its name is the parent's.
        std::error_code error;
        // The overload with an error code does not throw. If the current folder cannot be found it
        // returns an empty path, the parent stays empty, and the check below leaves the name
        // alone.
        parent = std::filesystem::current_path(error).filename().string();
    }
    // The root folder has an empty file name, so it ends here too. Joining it would give "/c.txt",
    // which reads as an absolute path.
    if (parent.empty() || parent == "/")
        return last;
    return parent + "/" + last;
}

// The seconds choose the form and fill the number: 1 gives "1 second", 30 gives "30 seconds".
std::string ramCooldownToast(long long remainingSeconds) {
    return Lpf("performance.ram.cooldown_toast", remainingSeconds,
               "RAM release just ran. Please wait %lld second and try again.",
               "RAM release just ran. Please wait %lld seconds and try again.", remainingSeconds);
}

// Sums up the selection of the list as shown, so both numbers have to count the shown tasks: 0 of
// 5 is "None", 5 of 5 is "All", 3 of 5 is "Manual".
std::string selectionMenuValue(int selectedShown, int shownCount) {
    // Must come before the comparison below: in an empty list 0 equals 0, which would read as
    // "All".
    if (selectedShown <= 0)
        return L("common.none", "None");
    if (selectedShown == shownCount)
        return L("common.all", "All");
    return L("common.manual", "Manual");
}

// The sheet's introduction warns that removing a background item gives up the way to restore it.
// The tooltips below say the same in short, so the three texts have to stay in agreement.
std::string recoverySheetBody() {
    return L("performance.recovery.sheet.body",
             "Brivane lists items it disabled for you here. Restore puts an item back in its "
             "original place. Removing a background item from the list moves Brivane’s "
             "backup copy of its plist to the Trash, after which it can no longer be restored "
             "from here.");
}

// Tells the user that the list of backups may have gaps and that the files themselves were left as
// they are. It gives nothing when the folder was read and each backup in it too.
std::optional<std::string> unreadableBackupsNotice(std::size_t count,
                                                   const std::optional<std::string>& folderError) {
    // A folder that could not be read outranks the count, which says little about backups that
    // could not be looked at. This notice appears even when the count is 0.
    if (folderError) {
        return Lf("performance.recovery.backups_folder_unreadable",
                  "Brivane’s Disabled Launch Items folder could not be read (%@), so backups it "
                  "holds may be missing from this list. Nothing in it was changed.",
                  *folderError);
    }
    if (count == 0)
        return std::nullopt;
    // A count of at least 1, with the verbs and pronouns in the singular or plural to match it.
    return Lpf("performance.recovery.unreadable_backups", asCount(count),
               "%lld backup could not be read, so it is not listed. It is kept as it is in "
               "Brivane’s Disabled Launch Items folder.",
               "%lld backups could not be read, so they are not listed. They are kept as they "
               "are in Brivane’s Disabled Launch Items folder.",
               asCount(count));
}

// Discarding a background item touches a file, its backup copy, and so the text has to name the
// loss. For a login item only a record goes, as the next text says.
std::string discardBackgroundItemHelp() {
    return L("performance.recovery.discard_background_item.help",
             "Moves the backup copy of this plist to the Trash. The item can then no longer be "
             "restored from Disabled Items.");
}

std::string discardLoginItemHelp() {
    return L("performance.recovery.discard_login_item.help",
             "Only removes this record from the list. System Settings will not be changed.");
}

// Limits the promise to background items: the user must be able to tell that clearing them leaves
// the login items' records in place.
std::string clearAllHelp() {
    return L("performance.recovery.clear_all.help",
             "Moves the backup copies of all disabled background items to the Trash. Login items "
             "are not affected.");
}

}  // namespace brivane
