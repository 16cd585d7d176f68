/*
 * Runs a module's clean action and turns what happened into log rows, counts and a result line.
 * runSmartCareAction resolves the selection once, branches on the action kind to move clutter,
 * remove junk, run performance tasks or list updates, and then words the result line from the
 * counts. Summary rows go ahead of item rows. The task and checklist loops check the stop token
 * and throw CancellationError, while progress goes out through the shared box. Dry runs take the
 * same path, but their rows and lines are reworded so that nothing looks done.
 */
#include "smartcare/smart_care_action_runner.h"

#include "junk/viewmodel/junk_review_texts.h"
#include "performance/execution/performance_action_result_texts.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"
#include "smartcare/scan_result_selection.h"

namespace brivane {
namespace {

// Zero and negative sizes give an empty string, which summaryRowDetail takes as the sign to leave
// the size out.
std::string byteText(std::int64_t bytes) {
    return bytes >= 1 ? formatByteCount(bytes) : std::string();
}

CleaningLogEntry summaryRow(const char* asset, const std::string& name, std::string detail,
                            CleaningOutcome outcome) {
    CleaningLogEntry row;
    row.iconHint = ModuleAssetIcon{asset};
    row.name = name;
    row.detail = std::move(detail);
    row.outcome = std::move(outcome);
    return row;
}

// A dry run's summary row says so: its detail is what would have been done, and a run
// with nothing failed wears the dry-run line instead of a check.
void markDryRun(CleaningLogEntry& summary, bool hasWork, const std::string& dryRunLine) {
    // Without work the detail already reads "No actionable items" and stays as it is.
    if (hasWork) {
        summary.detail =
            platform::Lf("smart_care.cleaning_log.dry_run_detail", "Dry run: %@", summary.detail);
    }
    // Only a success is replaced. A failure or a protected count keeps its own verdict, in a dry
    // run too.
    if (summary.outcome.kind == CleaningOutcome::Case::success)
        summary.outcome = CleaningOutcome::skipped(dryRunLine);
}

CleaningIconHint performanceIcon(const std::string& title) {
    if (auto kind = performanceTaskKindForTitle(title))
        return TaskKindIcon{*kind};
    return SymbolIcon{performanceSymbolForTitle(title)};
}

// What the row shows and which count it adds to are kept apart because they can differ: a task
// that would execute is shown as skipped but counted as processed.
struct RowVerdict {
    CleaningOutcome outcome;
    enum { processed, failed, skipped } tally;
};

// Maps one task's outcome to its row and count. Take one executed, one denied and one blocked task
// in a live run: they count as one processed, one failed and one skipped. In a dry run the denied
// task moves from failed to skipped.
RowVerdict verdictFor(const PerformanceTaskOutcome& outcome, bool dryRun) {
    using O = PerformanceExecutionOutcome;
    const std::string failed = platform::L("smart_care.cleaning_log.failed", "Failed");
    // The row shows the reason in words; the audit record keeps the whole text.
    const std::optional<std::string> reason =
        outcome.message ? std::optional(reasonInWords(*outcome.message)) : std::nullopt;
    // A dry run tried nothing: a task the helper would refuse would not run, and says why.
    if (dryRun && outcome.outcome == O::denied) {
        return {CleaningOutcome::skipped(platform::Lf("smart_care.cleaning_log.dry_run_refused",
                                                      "Dry run: would not run \u2014 %@",
                                                      reason.value_or(failed))),
                RowVerdict::skipped};
    }
    // There is no default case, so a compiler with enum warnings on can point out a newly added
    // outcome. Until it is handled, such a value falls through to the failure below.
    switch (outcome.outcome) {
        case O::executed:
        case O::partiallyExecuted:
            return {CleaningOutcome::success(), RowVerdict::processed};
        case O::wouldExecute:
            // Planned, not run: no check mark for what did not happen.
            return {
                CleaningOutcome::skipped(platform::L("smart_care.cleaning_log.dry_run", "Dry run")),
                RowVerdict::processed};
        case O::denied:
        case O::failed:
        case O::targetReverted:
            return {CleaningOutcome::failed(reason.value_or(failed)), RowVerdict::failed};
        case O::requiresConfirmation:
        case O::requiresAdminAuthorization:
        case O::blocked:
            return {CleaningOutcome::skipped(reason), RowVerdict::skipped};
    }
    return {CleaningOutcome::failed(failed), RowVerdict::failed};
}

// Runs each selected task through the executor, one after another, and logs how each
// really went.
Async<SmartCareActionRun> runPerformanceTasks(std::vector<ScanItem> items, SharedToken token,
                                              SharedProgressBox box, SharedServices services) {
    SmartCareActionRun run;
    // An empty selection still posts completed, so the progress does not stay at an earlier step.
    // It returns before the mode is read, with all counts at zero.
    if (items.empty()) {
        box->post(CleaningProgress::completed());
        co_return run;
    }
    // Read once for the whole run, so that flipping the switch between two tasks cannot mix live
    // and dry-run rows.
    const ExecutionMode mode = services->isDryRun() ? ExecutionMode::dryRun : ExecutionMode::live;
    run.result.dryRun = mode == ExecutionMode::dryRun;
    for (const auto& item : items) {
        // Throwing drops the rows gathered so far. runSelectedAction catches the error, sets the
        // progress back to idle and passes it on.
        if (isStopRequested(token))
            throw CancellationError();
        const std::string title = item.category;
        const CleaningIconHint icon = performanceIcon(title);
        box->post(CleaningProgress::working(title, 0, icon));
        co_await sleepFor(kPerformanceTaskPace);
        // Asked again because the stop may have come during the pause; without this one more task
        // would run after it.
        if (isStopRequested(token))
            throw CancellationError();
        // Stays empty when the item is of another semantic category, has no value, or its value is
        // no longer found. All three end in the "no longer available" row below.
        std::optional<PerformanceTask> task;
        if (item.semanticCategory == std::optional<std::string>(kPerformanceTaskSemanticCategory) &&
            item.semanticValue) {
            task = services->performanceTasks->find(*item.semanticValue);
        }
        PerformanceTaskOutcome outcome;
        if (task) {
            // The closure owns the task and the services through shared pointers, so the
            // background work does not lean on this loop's locals.
            auto shared = std::make_shared<PerformanceTask>(*task);
            auto work = [services, shared, mode, token] {
                return services->performanceExecutor->execute(*shared, mode, token);
            };
            outcome =
                co_await onBackground(platform::QualityOfService::userInitiated, std::move(work));
        } else {
            // A missing task becomes a failed row instead of an exception, so the tasks after it
            // still run.
            outcome = {PerformanceExecutionOutcome::failed,
                       platform::L("smart_care.performance.task_missing",
                                   "This task is no longer available. Scan again.")};
        }
        const RowVerdict verdict = verdictFor(outcome, run.result.dryRun);
        CleaningLogEntry row;
        row.iconHint = icon;
        row.name = title;
        row.outcome = verdict.outcome;
        run.rows.push_back(std::move(row));
        switch (verdict.tally) {
            case RowVerdict::processed:
                run.result.processedCount += 1;
                break;
            case RowVerdict::failed:
                run.result.failedCount += 1;
                break;
            case RowVerdict::skipped:
                run.result.skippedCount += 1;
                break;
        }
    }
    box->post(CleaningProgress::completed());
    co_return run;
}

// Updates nothing: it writes one informational row per item, telling how that update is to be
// handled. The rows carry the info outcome, so none of them looks like a success or a failure.
Async<std::vector<CleaningLogEntry>> buildUpdateChecklist(std::vector<ScanItem> items,
                                                          SharedToken token,
                                                          SharedProgressBox box) {
    std::vector<CleaningLogEntry> rows;
    if (items.empty()) {
        box->post(CleaningProgress::completed());
        co_return rows;
    }
    box->post(CleaningProgress::working(
        platform::L("smart_care.update_checklist.progress_name", "Update Checklist"), 0,
        SymbolIcon{"list.bullet.rectangle"}));
    co_await sleepFor(kUpdateChecklistPause);
    for (const auto& item : items) {
        if (isStopRequested(token))
            throw CancellationError();
        // The item's displayName carries the encoded update metadata, which is why the row takes
        // its name from the category.
        const SmartCareUpdateMetadata metadata = decodeUpdateMetadata(item.displayName);
        CleaningLogEntry row;
        row.iconHint = FileIcon{item.url};
        row.name = item.category;
        row.detail = updateHandoffDetail(metadata.source, metadata.releaseNotesURL);
        row.outcome = CleaningOutcome::info();
        rows.push_back(std::move(row));
    }
    box->post(CleaningProgress::completed());
    co_return rows;
}

}  // namespace

std::optional<CleaningLogEntry> junkJournalIncompleteRow(const JunkRemovalExecutionReport& report) {
    // The junk page's own words, so both screens say the same of the same run.
    JunkFileRemovalReport page;
    // Just these three fields are carried over; the rest of the page report keeps its defaults.
    // When journalIncompleteNote has nothing to say, no row is made.
    page.journalComplete = report.journalComplete;
    page.terminationReason = report.terminationReason;
    page.notAttemptedCount = report.notAttemptedCount();
    std::optional<std::string> note = journalIncompleteNote(page);
    if (!note)
        return std::nullopt;
    // The note as the row's reason, which wraps where a long name would be cut.
    CleaningLogEntry row;
    row.iconHint = SymbolIcon{"exclamationmark.triangle"};
    row.name = platform::L("smart_care.cleaning_log.journal", "Cleanup Journal");
    row.outcome = CleaningOutcome::failed(std::move(*note));
    return row;
}

std::string successCountPhrase(std::int64_t count) {
    return platform::Lf("smart_care.cleaning_log.success_count", "%lld succeeded", count);
}
std::string failureCountPhrase(std::int64_t count) {
    return platform::Lf("smart_care.cleaning_log.failure_count", "%lld failed", count);
}
std::string protectedCountPhrase(std::int64_t count) {
    return platform::Lf("smart_care.cleaning_log.protected_count", "%lld protected", count);
}
std::string itemCountPhrase(std::int64_t count) {
    // The count is passed twice: first to choose between singular and plural, then to fill the
    // placeholder.
    return platform::Lpf("smart_care.cleaning_log.item_count", count, "%lld item", "%lld items",
                         count);
}

// Failures outrank protected items, and those outrank success. 5 processed and 2 failed give "5
// succeeded / 2 failed"; 0 and 2 give "2 failed"; 5 processed and 1 protected give a skip reading
// "1 protected"; 5 alone is a success. All zeros give a skip without text.
CleaningOutcome summaryVerdict(std::int64_t processed, std::int64_t failed,
                               std::int64_t protectedCount) {
    if (failed > 0 && processed != 0) {
        return CleaningOutcome::failed(
            platform::Lf("smart_care.cleaning_log.success_failure_summary", "%@ / %@",
                         successCountPhrase(processed), failureCountPhrase(failed)));
    }
    if (failed > 0)
        return CleaningOutcome::failed(failureCountPhrase(failed));
    if (protectedCount >= 1)
        return CleaningOutcome::skipped(protectedCountPhrase(protectedCount));
    return processed != 0 ? CleaningOutcome::success() : CleaningOutcome::skipped();
}

// 3 items with 0 bytes read "3 items"; with bytes, the formatted size stands before them. When
// hasWork is false the count and the size are ignored. A run with failures only has work but a
// count of zero, so it reads "0 items".
std::string summaryRowDetail(std::int64_t count, std::int64_t bytes, bool hasWork) {
    if (!hasWork) {
        return platform::L("smart_care.cleaning_log.no_actionable_items", "No actionable items");
    }
    const std::string size = byteText(bytes);
    if (size.empty())
        return itemCountPhrase(count);
    return platform::Lf("smart_care.cleaning_log.size_and_item_count", "%@ · %@", size,
                        itemCountPhrase(count));
}

std::string dryRunResultLine(SmartCareModuleAction::Case action) {
    using C = SmartCareModuleAction::Case;
    switch (action) {
        case C::removeDefaultSelectedFiles:
            return platform::L("junk.removal.result.title.dryrun",
                               "Dry Run \u00B7 Nothing Deleted");
        case C::trashDefaultSelectedFiles:
            return platform::L("clutter.cleanup.status.dry_run", "Nothing was moved (dry run)");
        case C::markDone:
        case C::prepareUpdateChecklist:
            break;
    }
    // Tasks and the checklist delete and move no files, so they share the general wording.
    return platform::L("smart_care.clean_result.dry_run", "Dry Run \u00B7 Nothing Changed");
}

// The first matching case wins, so protected items go unmentioned once something failed. In a live
// run 4 processed and 1 failed give "Cleaned · 1 failed", 0 and 3 give the "Couldn't clean" line,
// and 4 processed with 2 skipped give "Done · 2 protected". The plain result line is left for a
// run without failures or skips.
std::string cleanResultSubtitle(const SmartCareRunResult& r) {
    if (r.dryRun) {
        // Whatever would have failed, nothing was done: the dry-run line leads.
        if (r.failedCount > 0) {
            return platform::Lf("smart_care.clean_result.dry_run_failed", "%@ \u00B7 %lld failed",
                                r.resultLine2, r.failedCount);
        }
        return r.resultLine2;
    }
    if (r.failedCount > 0 && r.processedCount != 0) {
        return platform::Lf("smart_care.clean_result.partial", "Cleaned · %lld failed",
                            r.failedCount);
    }
    if (r.failedCount > 0) {
        return platform::L("smart_care.clean_result.all_failed",
                           "Couldn't clean — quit the related apps and retry");
    }
    if (r.skippedCount >= 1) {
        return platform::Lf("smart_care.clean_result.protected", "Done · %lld protected",
                            r.skippedCount);
    }
    return r.resultLine2;
}

std::string removeResultSubtitle(const SmartCareRunResult& r) {
    const std::string subtitle = cleanResultSubtitle(r);
    // The Trash text is added to whichever line was chosen above, including one that tells of
    // failures, because its emptying cannot be undone.
    if (r.trashCount < 1)
        return subtitle;
    return subtitle + " \u00B7 " + emptiedTrashText(r.trashCount, r.trashSize, r.dryRun);
}

// Failed and protected files are added up, since both stayed where they were. With 2 failed and 1
// protected, a live run that moved nothing reads "3 not moved"; one that moved 5 keeps its result
// line and adds "3 not moved". A dry run also keeps its line when its processed count is zero, so
// that it still says it was one.
std::string clutterResultSubtitle(const SmartCareRunResult& r) {
    const std::int64_t notMoved = r.failedCount + r.skippedCount;
    if (notMoved == 0)
        return r.resultLine2;
    if (r.processedCount == 0 && !r.dryRun) {
        return platform::Lf("smart_care.clean_result.clutter.not_moved", "%lld not moved",
                            notMoved);
    }
    return platform::Lf("smart_care.clean_result.clutter.partial", "%@ \u00B7 %lld not moved",
                        r.resultLine2, notMoved);
}

// Finds the task kind from the title a row shows, in the user's language. DNS is tested first and
// in capitals, as it needs no translation; after that the first table entry contained in the title
// wins, so a title holding two of the texts depends on the table's order.
std::optional<PerformanceTaskKind> performanceTaskKindForTitle(const std::string& title) {
    if (title.find("DNS") != std::string::npos)
        return PerformanceTaskKind::flushDNS;
    struct Test {
        const char* key;
        const char* english;
        PerformanceTaskKind kind;
    };
    static const Test tests[] = {
        {"performance.capability.purgeable_space.title", "Release Purgeable Space",
         PerformanceTaskKind::releasePurgeableSpace},
        {"performance.capability.release_ram.title", "Release RAM",
         PerformanceTaskKind::releaseRAM},
        {"performance.capability.repair_disk_permissions.title", "Repair Disk Permissions",
         PerformanceTaskKind::repairDiskPermissions},
        {"performance.capability.speed_up_mail.title", "Speed Up Mail",
         PerformanceTaskKind::speedUpMail},
        {"performance.capability.spotlight.title", "Reindex Spotlight",
         PerformanceTaskKind::reindexSpotlight},
        {"performance.capability.font_caches.title", "Clear Font Caches",
         PerformanceTaskKind::clearFontCaches},
        {"performance.detail.category.login_items.title", "Login Items",
         PerformanceTaskKind::loginItem},
        {"performance.detail.category.background_items.title", "Background Items",
         PerformanceTaskKind::backgroundItem},
        {"performance.capability.maintenance.title", "Run System Maintenance Scripts",
         PerformanceTaskKind::maintenance},
    };
    for (const auto& test : tests) {
        // The static table holds keys and English fallbacks, and the localized text is fetched at
        // each call, so no translation is frozen into the table on first use.
        const std::string localized = platform::L(test.key, test.english);
        // An empty text is passed over, as it could otherwise be found in any title.
        if (!localized.empty() && platform::caseInsensitiveContains(title, localized))
            return test.kind;
    }
    return std::nullopt;
}

// The fallback for titles that performanceTaskKindForTitle does not know. It looks for English
// words, so a translated title without any of them gets the bolt.
std::string performanceSymbolForTitle(const std::string& title) {
    if (title.find("DNS") != std::string::npos)
        return "network";
    if (platform::caseInsensitiveContains(title, "Purgeable"))
        return "internaldrive";
    if (platform::caseInsensitiveContains(title, "RAM"))
        return "memorychip";
    if (platform::caseInsensitiveContains(title, "Login"))
        return "person.badge.key";
    return "bolt.fill";
}

// Parameters are taken by value because a coroutine can outlive the caller's expression, and
// references could dangle after the first co_await. The scan result is thus the caller's result as
// it stood at the call.
Async<SmartCareActionRun> runSmartCareAction(SmartCareModuleAction action,
                                             std::optional<ScanEngineResult> scanResult,
                                             std::string moduleID, std::string moduleName,
                                             SharedToken token, SharedProgressBox box,
                                             RunningAppStance stance, SharedServices services) {
    std::vector<ScanItem> items;
    std::vector<platform::FileURL> unselected;
    // Without a scan result both lists stay empty, and the chosen action runs on nothing.
    if (scanResult) {
        items = selectedItems(*scanResult);
        // Read from the same result as the items, so the two lists complement each other. Only the
        // junk removal uses it, to know what must be kept.
        unselected = unselectedItemURLs(*scanResult);
    }
    // The last check before files are touched; nothing has been changed if it throws.
    if (isStopRequested(token))
        throw CancellationError();

    SmartCareActionRun run;
    using C = SmartCareModuleAction::Case;
    switch (action.kind) {
        case C::trashDefaultSelectedFiles: {
            const ClutterTrashTotals totals = co_await trashClutterItems(
                std::move(items), moduleID, moduleName, token, box, services);
            run.result.processedCount = totals.count;
            run.result.processedSize = totals.bytes;
            run.result.failedCount = totals.failedCount;
            run.result.skippedCount = totals.protectedCount;
            // Either source is enough to mark a dry run, so a run is not worded as live when one
            // of them says it was not.
            run.result.dryRun = totals.dryRun || services->isDryRun();
            // A cancelled clutter run still comes back with its totals. The stop is recorded in
            // the result instead of thrown, so the files already moved are logged.
            if (totals.cancelled)
                run.result.terminationReason = JunkRemovalTerminationReason::cancelled;
            // Protected files are not work. With 0 moved, 0 failed and 2 protected the detail
            // reads "No actionable items", and the verdict beside it says "2 protected".
            const bool hasWork = totals.count != 0 || totals.failedCount != 0;
            CleaningLogEntry summary =
                summaryRow("Clutter_FilesFolder", moduleName,
                           summaryRowDetail(totals.count, totals.bytes, hasWork),
                           summaryVerdict(totals.count, totals.failedCount, totals.protectedCount));
            if (run.result.dryRun)
                markDryRun(summary, hasWork, dryRunResultLine(action.kind));
            run.rows.push_back(std::move(summary));
            run.rows.insert(run.rows.end(), totals.itemRows.begin(), totals.itemRows.end());
            break;
        }
        case C::removeDefaultSelectedFiles: {
            const JunkActionOutcome outcome =
                co_await removeJunkItems(std::move(items), std::move(unselected), moduleID,
                                         moduleName, stance, token, box, services);
            const auto& t = outcome.totals;
            const std::int64_t protectedCount = t.protectedCount;
            // The report is optional; without one the termination reason stays empty and no
            // journal row is added below.
            if (outcome.report)
                run.result.terminationReason = outcome.report->terminationReason;
            run.result.processedCount = t.processedCount;
            run.result.processedSize = t.processedSize;
            run.result.failedCount = t.failedCount;
            run.result.skippedCount = protectedCount;
            run.result.trashCount = t.trashCount;
            run.result.trashSize = t.trashSize;
            // The removal takes its mode from its environment, the runtimes from the switch.
            run.result.dryRun = services->isDryRun() || services->junkEnvironment().isDryRun();
            // The Trash is counted apart from the other junk: its row says it was emptied.
            const std::int64_t otherCount = t.processedCount - t.trashCount;
            // With 10 processed, 4 of them in the Trash, the junk row tells of the other 6. The
            // size is held at zero, so 500 processed bytes against 700 in the Trash give 0 and not
            // -200.
            const std::int64_t otherSize = std::max<std::int64_t>(0, t.processedSize - t.trashSize);
            // Items already gone count as work, so a run that found nothing else is not described
            // as having no actionable items.
            const bool hasWork = otherCount != 0 || t.failedCount != 0 || t.alreadyGoneCount != 0;
            // A run that only emptied the Trash has no other junk to tell of.
            if (hasWork || protectedCount != 0 || t.trashCount == 0) {
                std::string detail = summaryRowDetail(otherCount, otherSize, hasWork);
                // Gone before their turn: done, named apart, and counted as neither removed
                // nor freed.
                if (t.alreadyGoneCount != 0)
                    detail += " \u00B7 " + alreadyGoneText(t.alreadyGoneCount);
                // Already gone items are added to the processed count for the verdict alone. With
                // 0 removed, 2 already gone and no failures or protected items, the row is a
                // success, while its detail still starts with "0 items".
                CleaningLogEntry summary =
                    summaryRow("Trash_Can", moduleName, std::move(detail),
                               summaryVerdict(otherCount + t.alreadyGoneCount, t.failedCount,
                                              protectedCount));
                if (run.result.dryRun)
                    markDryRun(summary, hasWork, dryRunResultLine(action.kind));
                run.rows.push_back(std::move(summary));
            }
            if (t.trashCount > 0) {
                // Its own row, named for what it did, its figures as the other rows have them.
                CleaningLogEntry trash = summaryRow(
                    "Trash_Can",
                    run.result.dryRun
                        ? platform::L("smart_care.cleaning_log.trash.dry_run",
                                      "Would Empty the Trash")
                        : platform::L("smart_care.cleaning_log.trash.emptied", "Emptied the Trash"),
                    summaryRowDetail(t.trashCount, t.trashSize, true), CleaningOutcome::success());
                // The Trash row exists only for a count above zero, so it has work by definition
                // and its detail takes the dry-run prefix.
                if (run.result.dryRun)
                    markDryRun(trash, true, dryRunResultLine(action.kind));
                run.rows.push_back(std::move(trash));
            }
            if (outcome.report) {
                // Placed after the summary rows and ahead of the item rows, so that a long list of
                // items does not push the note out of sight.
                if (auto note = junkJournalIncompleteRow(*outcome.report))
                    run.rows.push_back(std::move(*note));
            }
            run.rows.insert(run.rows.end(), t.itemRows.begin(), t.itemRows.end());
            break;
        }
        case C::markDone: {
            SmartCareActionRun tasks =
                co_await runPerformanceTasks(std::move(items), token, box, services);
            run.rows = std::move(tasks.rows);
            // Replaces the whole result, including the dry-run mark, so anything set on it earlier
            // in this branch would be lost.
            run.result = tasks.result;
            break;
        }
        case C::prepareUpdateChecklist: {
            // Counted before the list is moved into the coroutine on the next line. These are
            // listed updates, not installed ones. The dry-run mark is not set here, as the
            // checklist is the same in both modes.
            run.result.processedCount = static_cast<std::int64_t>(items.size());
            run.rows = co_await buildUpdateChecklist(std::move(items), token, box);
            break;
        }
    }
    // The base wording. It must be set before the subtitles below, because they read resultLine2
    // and return it or add to it.
    run.result.resultLine2 = run.result.dryRun && action.kind != C::prepareUpdateChecklist
                                 ? dryRunResultLine(action.kind)
                                 : action.resultLine2;
    // Tasks and clutter get their final line here, from the finished counts: 3 tasks processed and
    // 1 failed become "Cleaned · 1 failed". A junk removal keeps the base line in its result, and
    // runSelectedAction words its card with removeResultSubtitle.
    if (action.kind == C::markDone) {
        // What the card says after the tasks ran: their real outcome, not a plain "done".
        run.result.resultLine2 = cleanResultSubtitle(run.result);
    } else if (action.kind == C::trashDefaultSelectedFiles) {
        // In the clutter's own words: files moved, or left where they are.
        run.result.resultLine2 = clutterResultSubtitle(run.result);
    }
    co_return run;
}

}  // namespace brivane
