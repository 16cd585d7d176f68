/*
 * Chooses the words and the opacity of one card from its module's status, last scan, last clean
 * and phase. A finished status carries its text in lines: resultLine takes the first and
 * statusLine the second, so "3 items\n2 GB" shows as a large "3 items" over a small "2 GB".
 * failedCleanStatusLine replaces that small text when cleanFailed says the clean went wrong.
 * Nothing is kept here; each call reads the module afresh, and the order of the tests decides
 * which text wins.
 */
#include "smartcare/viewmodel/smart_care_card_texts.h"

#include "platform/text/localization.h"

namespace brivane {

namespace {

std::string beforeFirstLineFeed(const std::string& text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// The second line of a text split on line feeds, when there is one.
std::optional<std::string> secondLine(const std::string& text) {
    // For "Cleaned\n3 files\nmore" the line feeds are at 7 and 15, so 15 - 7 - 1 = 7 characters
    // are taken from position 8: "3 files". Later lines are ignored. A text that ends right after
    // its first line feed gives an empty string, not none.
    const auto first = text.find('\n');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto second = text.find('\n', first + 1);
    return text.substr(first + 1,
                       second == std::string::npos ? std::string::npos : second - first - 1);
}

}  // namespace

bool isRunningPhase(SmartCareCardPhase phase) {
    return phase == SmartCareCardPhase::active || phase == SmartCareCardPhase::cleaning;
}

bool isResultPhase(SmartCareCardPhase phase) {
    return phase == SmartCareCardPhase::review || phase == SmartCareCardPhase::skipped ||
           phase == SmartCareCardPhase::done;
}

bool isWaitingPhase(SmartCareCardPhase phase) {
    return phase == SmartCareCardPhase::pending || phase == SmartCareCardPhase::stopped ||
           phase == SmartCareCardPhase::failed || phase == SmartCareCardPhase::dimmed;
}

std::string heroTitle(const std::string& moduleID, SmartCareCardPhase phase) {
    // Any phase other than cleaning gets the scanning title, so the caller has to ask for a title
    // only while the module runs. An unknown module id falls through to the generic pair at the
    // end.
    const bool cleaning = phase == SmartCareCardPhase::cleaning;
    if (moduleID == "junk") {
        return cleaning
                   ? platform::L("smart_care.view.active.cleaning.junk", "Cleaning junk files...")
                   : platform::L("smart_care.view.active.scanning.junk", "Finding junk files...");
    }
    if (moduleID == "performance") {
        return cleaning ? platform::L("smart_care.view.active.cleaning.performance",
                                      "Running your tasks...")
                        : platform::L("smart_care.view.active.scanning.performance",
                                      "Checking performance tasks...");
    }
    if (moduleID == "apps") {
        return cleaning ? platform::L("smart_care.view.active.cleaning.apps",
                                      "Preparing update checklist...")
                        : platform::L("smart_care.view.active.scanning.apps",
                                      "Analyzing applications...");
    }
    if (moduleID == "clutter") {
        return cleaning ? platform::L("smart_care.view.active.cleaning.clutter", "Organizing...")
                        : platform::L("smart_care.view.active.scanning.clutter",
                                      "Finding clutter files...");
    }
    return cleaning ? platform::L("smart_care.view.active.cleaning.generic", "Running tasks...")
                    : platform::L("smart_care.view.active.scanning.generic", "Running tasks...");
}

std::string shortStatus(SmartCareCardPhase phase) {
    switch (phase) {
        case SmartCareCardPhase::pending:
            return platform::L("smart_care.view.status.waiting", "Waiting...");
        case SmartCareCardPhase::stopped:
            return platform::L("common.stop", "Stop");
        case SmartCareCardPhase::failed:
            return platform::L("smart_care.view.status.needs_review", "Needs Review");
        case SmartCareCardPhase::dimmed:
            return platform::L("smart_care.view.status.pending", "Pending...");
        // Running, completed and result phases have no short status; their text comes from
        // heroTitle, or from resultLine and statusLine.
        default:
            return {};
    }
}

std::string resultLine(const AnyScannerModule& module) {
    const ModuleStatus& status = module.status();
    // A skipped module that was scanned still shows what the scan found. This has to come before
    // the switch, where skipped stands for a module without a scan result and ends in "No
    // Results".
    if (status.is(ModuleStatus::Case::skipped) && module.scanResult()) {
        return module.scanResult()->summaryLine1;
    }
    switch (status.kind) {
        case ModuleStatus::Case::finished:
            return beforeFirstLineFeed(status.text);
        case ModuleStatus::Case::error:
            return platform::L("smart_care.view.result.scan_incomplete", "Scan Incomplete");
        case ModuleStatus::Case::pending:
        case ModuleStatus::Case::scanning:
            // A module that still has no finished status here is worded as having found nothing,
            // in its own terms where it has them: "apps" reads "Applications are up to date",
            // while "junk" takes the general "No Results".
            if (module.id() == "apps") {
                return platform::L("smart_care.apps.empty.summary", "Applications are up to date");
            }
            if (module.id() == "performance") {
                return platform::L("smart_care.performance.empty.status", "No tasks to run");
            }
            if (module.id() == "clutter") {
                return platform::L("smart_care.clutter.empty.summary", "No duplicate downloads");
            }
            return platform::L("smart_care.view.result.no_result", "No Results");
        case ModuleStatus::Case::skipped:
            break;
    }
    return platform::L("smart_care.view.result.no_result", "No Results");
}

std::string statusLine(const AnyScannerModule& module, SmartCareCardPhase phase) {
    const ModuleStatus& status = module.status();
    const std::string skipped = platform::L("smart_care.view.status.skipped", "Skipped");
    // Tested before the phase, so a skipped module with a scan result reads "Not Run" or "Skipped"
    // whatever phase is passed in.
    if (status.is(ModuleStatus::Case::skipped) && module.scanResult()) {
        return module.showsNotRunAfterCancellation()
                   ? platform::L("smart_care.view.status.not_run", "Not Run")
                   : skipped;
    }
    // Comes before the finished test: a finished module that is deselected in review would
    // otherwise show its second line, such as a size, as if it were going to be cleaned.
    if (phase == SmartCareCardPhase::review && !module.isSelectedForClean()) {
        // Nothing to clean is not all clear when the scan could not look at everything.
        if (module.scanResult() && !module.scanResult()->incompleteNote.empty()) {
            return module.scanResult()->incompleteNote;
        }
        return skipped;
    }
    if (status.is(ModuleStatus::Case::finished)) {
        // A finished text of one line has no second part and falls through to "No Action Needed",
        // or to "Stop" in the stopped phase.
        if (auto second = secondLine(status.text)) {
            return *second;
        }
    }
    if (status.is(ModuleStatus::Case::error) && !status.text.empty()) {
        return status.text;
    }
    if (phase == SmartCareCardPhase::stopped) {
        return platform::L("common.stop", "Stop");
    }
    return platform::L("smart_care.view.status.no_action", "No Action Needed");
}

std::string viewButtonLabel() {
    return platform::L("common.view", "View");
}

double cardOpacity(SmartCareCardPhase phase) {
    switch (phase) {
        case SmartCareCardPhase::active:
        case SmartCareCardPhase::cleaning:
        case SmartCareCardPhase::review:
        case SmartCareCardPhase::done:
        // A skipped card is told apart by its grey picture and its "Skipped", which must
        // read at 4.5:1 over every glow: dimming the card took that below.
        case SmartCareCardPhase::skipped:
            return 1.0;
        case SmartCareCardPhase::completed:
            return 0.92;
        case SmartCareCardPhase::failed:
            return 0.82;
        case SmartCareCardPhase::pending:
        case SmartCareCardPhase::stopped:
        case SmartCareCardPhase::dimmed:
            // Its name and status fade with it: fainter than this, they read below 4.5:1
            // where the field glows brightest behind the card.
            return 0.8;
    }
    // Each phase returns above; this serves only a value outside the enum.
    return 1.0;
}

bool cleanFailed(const AnyScannerModule& module) {
    // Either sign is enough: the recorded outcome of the last clean, or an error status, which
    // also covers a module that has no recorded clean.
    return (module.lastClean() && module.lastClean()->failed()) ||
           module.status().is(ModuleStatus::Case::error);
}

bool cleanWasDryRun(const AnyScannerModule& module) {
    // A clean that threw does not count as a dry run even when its dryRun flag is set, so the
    // failure is what the card reports.
    return module.lastClean() && !module.lastClean()->threw && module.lastClean()->dryRun;
}

std::string failedCleanStatusLine(const AnyScannerModule& module) {
    if (!cleanFailed(module)) {
        return {};
    }
    const std::string cleaned = platform::L("smart_care.view.status.cleaned", "Cleaned");
    const auto& outcome = module.lastClean();
    // Counted failures are worded from the outcome. A clean that threw, or one with no failed
    // items, goes on to the module's status text below, since its count would say nothing useful.
    if (outcome && !outcome->threw && outcome->failedCount > 0) {
        using C = SmartCareModuleAction::Case;
        // The clutter shares its wording with the action result: the counts are copied into a run
        // result and clutterResultSubtitle builds the line. resultLine2 has to be filled in first,
        // with the dry-run line or "Moved to Trash".
        if (module.id() == "clutter") {
            SmartCareRunResult result;
            result.processedCount = outcome->processedCount;
            result.failedCount = outcome->failedCount;
            result.skippedCount = outcome->skippedCount;
            result.dryRun = outcome->dryRun;
            result.resultLine2 =
                outcome->dryRun
                    ? dryRunResultLine(C::trashDefaultSelectedFiles)
                    : platform::L("smart_care.action_result.clutter.removed", "Moved to Trash");
            return clutterResultSubtitle(result);
        }
        // After a dry run nothing was cleaned: the dry-run line leads.
        const std::string lead =
            outcome->dryRun ? dryRunResultLine(module.id() == "junk" ? C::removeDefaultSelectedFiles
                                                                     : C::markDone)
                            : cleaned;
        // Two failed items in a real clean of "apps" give "Cleaned · 2 failed"; after a dry run
        // the same count follows the dry-run line instead. The cast matches the %lld in the
        // format, which the count's own type need not do.
        return lead + " \u00B7 " +
               platform::Lf("smart_care.view.status.failed_count", "%lld failed",
                            static_cast<long long>(outcome->failedCount));
    }
    // The clean itself failed: its error is the module's status.
    const std::string& message = module.status().text;
    // The error text stands alone when there is one; "Cleaned · failed" is used only so that the
    // warning is not left without words.
    return message.empty()
               ? cleaned + " \u00B7 " + platform::L("smart_care.view.status.failed", "failed")
               : message;
}

std::string describe(SmartCareCardPhase phase) {
    // Indexed by the enum's value, so the names must keep the order of SmartCareCardPhase: review
    // is 4 and names[4] is "review". A phase added to the enum needs its name at the same place,
    // or the lookup gives a wrong name or reads past the end.
    static const char* const names[] = {"pending", "active", "cleaning", "completed", "review",
                                        "skipped", "done",   "stopped",  "failed",    "dimmed"};
    return names[static_cast<int>(phase)];
}

std::string describe(SmartCareCardRole role) {
    switch (role) {
        case SmartCareCardRole::hero:
            return "hero";
        case SmartCareCardRole::compact:
            return "compact";
        case SmartCareCardRole::wide:
            return "wide";
    }
    return {};
}

}  // namespace brivane
