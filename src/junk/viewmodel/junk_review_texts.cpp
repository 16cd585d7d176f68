/*
 * Builds the wording, button states, card rectangles and log rows of the junk pages from the
 * values passed in. Texts are looked up by key with an English text beside it, and byte counts are
 * formatted first and inserted as strings. After a run, the title, size line, item lines, badge
 * and log rows are each derived separately from the same JunkFileRemovalReport, so a change to how
 * one of them treats stopped, left over or already gone items has to be checked against the
 * others. The order of the early returns decides which fact wins when several hold at once.
 */
#include "junk/viewmodel/junk_review_texts.h"

#include <algorithm>

#include "platform/fs/trash.h"
#include "platform/text/localization.h"
#include "platform/text/utf8.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

using Category = JunkCleanupManagerCategory;

// The report's counts are std::size_t while the %lld placeholders stand for a signed 64-bit value,
// so counts pass through here before they are formatted.
std::int64_t count(std::size_t n) {
    return static_cast<std::int64_t>(n);
}

}  // namespace

// ---- the Trash ----

namespace {

std::string trashFigures(std::int64_t count, std::int64_t bytes) {
    // The count goes in twice: first to choose between the singular and the plural text, then as
    // the value for %lld.
    const std::string items =
        platform::Lpf("junk.trash.item_count", count, "%lld item", "%lld items", count);
    // The size is dropped when it is not positive, so three empty files read "3 items" with no
    // size after it.
    return bytes > 0 ? items + ", " + formatByteCount(bytes) : items;
}

}  // namespace

// Serves both the Trash card's subtitle and the start of the removal confirmation, so the two word
// the same figures alike.
std::string emptiesTrashText(std::int64_t count, std::int64_t bytes) {
    return platform::Lf("junk.trash.empties", "Empties the Trash: %@", trashFigures(count, bytes));
}

std::string emptiedTrashText(std::int64_t count, std::int64_t bytes, bool dryRun) {
    if (dryRun) {
        return platform::Lf("junk.trash.would_have_emptied", "Would have emptied the Trash: %@",
                            trashFigures(count, bytes));
    }
    return platform::Lf("junk.trash.emptied", "Emptied the Trash: %@", trashFigures(count, bytes));
}

JunkTrashShare trashShare(const std::vector<JunkFileRemovalTarget>& targets) {
    JunkTrashShare share;
    // Goes by where each path lies, not by the category being cleaned, so a file in a Trash counts
    // even when another category selected it. Two such targets of 100 and 50 bytes beside one
    // elsewhere give a count of 2 and 150 bytes; no match leaves both at zero.
    for (const auto& target : targets) {
        if (platform::isInTrash(target.path)) {
            share.count += 1;
            share.bytes += target.size;
        }
    }
    return share;
}

JunkTrashShare emptiedTrashShare(const JunkFileRemovalReport& report) {
    JunkTrashShare share;
    // Sums freedBytes from the report, not the target sizes that trashShare adds up before the
    // run, so the two figures can differ for the same selection.
    for (const auto& success : report.successes) {
        if (platform::isInTrash(success.path)) {
            share.count += 1;
            share.bytes += success.freedBytes;
        }
    }
    return share;
}

// ---- review page ----

std::string reviewHeadline(const JunkCleanupState& state, std::int64_t totalSize) {
    // The order settles mixed cases. A failed scan shows its payload even when it found something,
    // and a cancelled scan that found something still gets the "Your Mac has" line; that it was
    // stopped is then told only by reviewStoppedSubtitle.
    if (state.kind == JunkCleanupState::Case::failed) {
        return platform::Lf("junk.cleanup.review.headline.failed", "Junk scan did not finish.\n%@",
                            state.payload);
    }
    if (totalSize != 0) {
        return platform::Lf("junk.cleanup.review.headline.found", "Your Mac has %@ of junk files.",
                            formatByteCount(totalSize));
    }
    if (state.kind == JunkCleanupState::Case::cancelled)
        return platform::L("junk.cleanup.review.headline.stopped_empty", "No results");
    return platform::L("junk.cleanup.review.headline.empty", "No junk files need cleaning.");
}

std::string reviewHeadline(const JunkCleanupState& state, std::int64_t totalSize,
                           const platform::FolderTreeWalkResult& read) {
    // All the conditions must hold before the wording softens: the review state, a total of zero,
    // and a read cut short by unreadable folders or the deadline. With three unreadable folders
    // and 0 bytes the partial text is returned; with the same folders and any bytes found, the
    // plain overload reports the size and reviewUnreadNote tells the rest.
    if (state.kind == JunkCleanupState::Case::review && totalSize == 0 && !read.whole() &&
        (read.unreadableFolders > 0 || read.end == platform::FolderTreeWalkEnd::pastDeadline)) {
        return platform::L("junk.cleanup.review.headline.empty_partial",
                           "No junk files found in the folders that could be read.");
    }
    return reviewHeadline(state, totalSize);
}

std::optional<std::string> reviewStoppedSubtitle(const JunkCleanupState& state) {
    if (state.kind != JunkCleanupState::Case::cancelled)
        return std::nullopt;
    return platform::L("junk.cleanup.review.stopped_subtitle", "Scan stopped");
}

std::optional<std::string> reviewUnreadNote(const platform::FolderTreeWalkResult& read) {
    // Unreadable folders win over the deadline: a read that met both mentions only the folder
    // count.
    if (read.unreadableFolders > 0) {
        return platform::Lpf("junk.cleanup.review.unreadable_folders", read.unreadableFolders,
                             "%lld folder could not be read; junk in it is not counted.",
                             "%lld folders could not be read; junk in them is not counted.",
                             read.unreadableFolders);
    }
    if (read.end == platform::FolderTreeWalkEnd::pastDeadline) {
        return platform::L("junk.cleanup.review.read_past_deadline",
                           "Some folders took too long to read; their junk is counted in part.");
    }
    return std::nullopt;
}

std::string reviewRestartTitle() {
    return platform::L("common.restart", "Restart");
}

std::string reviewViewAllTitle() {
    return platform::L("junk.cleanup.review.view_all_button", "View All Junk Files");
}

bool reviewViewAllEnabled(std::int64_t totalSize) {
    return totalSize != 0;
}

double reviewViewAllOpacity(std::int64_t totalSize) {
    return reviewViewAllEnabled(totalSize) ? 1.0 : 0.55;
}

std::string restartConfirmationTitle() {
    return platform::L("junk.cleanup.restart_confirmation.title",
                       "Reset the current scan results and restart?");
}

std::string restartConfirmationMessage() {
    return platform::L("junk.cleanup.restart_confirmation.message",
                       "The current scan results will not be saved. You will need to run another "
                       "scan to find related items again.");
}

std::string restartConfirmationCancelTitle() {
    return platform::L("common.cancel", "Cancel");
}

std::string restartConfirmationRestartTitle() {
    return platform::L("common.restart", "Restart");
}

// ---- category cards ----

std::string cardCheckTitle() {
    return platform::L("common.check", "Check");
}

std::string cardCleanTitle() {
    return platform::L("common.clean", "Clean");
}

std::string systemCardTitle(std::int64_t bytes) {
    if (bytes != 0) {
        return platform::Lf("junk.cleanup.review.system.found_title", "Found %@ of System Junk",
                            formatByteCount(bytes));
    }
    return platform::L("junk.cleanup.review.system.empty_title", "No System Junk Found");
}

std::string systemCardSubtitle(std::int64_t bytes) {
    if (bytes != 0) {
        return platform::L("junk.cleanup.review.system.found_subtitle",
                           "Clean up obsolete files generated by the system and apps.");
    }
    return platform::L(
        "junk.cleanup.review.system.empty_subtitle",
        "Caches, logs, and temporary files do not currently have obvious cleanup candidates.");
}

namespace {

std::string emptyCardTitle(Category category) {
    return platform::Lf("junk.cleanup.review.card.empty_title", "No %@ Found", title(category));
}

std::string noActionableItems() {
    return platform::L("junk.cleanup.review.card.no_actionable_items",
                       "No actionable items in this scan.");
}

}  // namespace

std::string wideCardTitle(Category category, std::int64_t bytes) {
    // Zero is handled before the Trash, so an empty Trash gets the same "No ... Found" form as the
    // other categories.
    if (bytes == 0)
        return emptyCardTitle(category);
    if (category == Category::trashBins) {
        return platform::Lf("junk.cleanup.review.card.trash_found_title", "Found %@ in Trash",
                            formatByteCount(bytes));
    }
    return platform::Lf("junk.cleanup.review.card.found_title", "Found %@ in %@",
                        formatByteCount(bytes), title(category));
}

std::string wideCardSubtitle(Category category, std::int64_t bytes, int itemCount,
                             JunkTrashShare selectedTrash) {
    // The Trash branch ignores itemCount and returns in every case. The selection is tested before
    // the size, so two selected items of 0 bytes still announce "Empties the Trash: 2 items" and
    // the permanent deletion is not hidden by a zero size.
    if (category == Category::trashBins) {
        if (selectedTrash.count > 0)
            return emptiesTrashText(selectedTrash.count, selectedTrash.bytes);
        if (bytes != 0) {
            return platform::L(
                "junk.cleanup.review.trash.found_subtitle",
                "Permanently delete Trash contents to stop them from taking up disk space.");
        }
        return platform::L("junk.cleanup.review.trash.empty_subtitle",
                           "All Trash locations are currently empty.");
    }
    return itemCount != 0 ? subtitle(category) : noActionableItems();
}

std::string smallCardTitle(Category category, std::int64_t bytes) {
    if (bytes == 0)
        return emptyCardTitle(category);
    return platform::Lf("junk.cleanup.review.small_card.found_title", "Found %@ in %@",
                        formatByteCount(bytes), title(category));
}

std::string smallCardSubtitle(Category category, int itemCount) {
    // The title goes by bytes but this text goes by the item count, so callers must pass both from
    // the same scan for the two to agree.
    if (itemCount == 0)
        return noActionableItems();
    // Only the categories with a shorter text of their own are listed; a category added later
    // falls back to its general subtitle.
    switch (category) {
        case Category::xcodeJunk:
            return platform::L("junk.cleanup.review.xcode.short_subtitle",
                               "Check Derived Data, simulator caches, and device support files.");
        case Category::universalBinaries:
            return platform::L("junk.cleanup.review.universal_binaries.short_subtitle",
                               "Review thinnable binaries inside app bundles.");
        default:
            return subtitle(category);
    }
}

JunkCardButtons systemCardButtons(std::int64_t bytes, int selectedCount) {
    return {bytes != 0, selectedCount >= 1};
}

JunkCardButtons wideCardButtons(std::int64_t bytes, bool cleanEnabled) {
    // Clean needs a positive size as well as the caller's consent: with 0 bytes both buttons are
    // off even when cleanEnabled is true. The system card differs, as its Clean looks only at the
    // selected count.
    return {bytes != 0, bytes > 0 && cleanEnabled};
}

JunkCardButtons smallCardButtons(std::int64_t bytes) {
    // Small cards offer Check alone; Clean stays hidden whatever the size.
    return {bytes != 0, false};
}

std::string removalConfirmationTitle(Category category) {
    return platform::Lf("junk.removal.confirmation.title", "Remove %@", title(category));
}

std::string removalConfirmationDescription(Category category, bool dryRun, JunkTrashShare trash) {
    // Comes before the Trash and category texts, so a dry run does not announce a permanent
    // deletion.
    if (dryRun) {
        return platform::L("junk.removal.confirmation.description.dry_run",
                           "Dry-run test mode: selected items will be validated but nothing will "
                           "actually be deleted.");
    }
    // Tested before the category because any selection may include files lying in a Trash. The
    // figures come first, then a line break and the warning; the category's own description is not
    // added. The trashBins case below is therefore reached only when the share is empty, as with
    // the default argument, and it uses the same key and wording as this warning.
    if (trash.count > 0) {
        return emptiesTrashText(trash.count, trash.bytes) + "\n" +
               platform::L("junk.removal.confirmation.description.trash_bins",
                           "Selected Trash items will be permanently deleted. This bypasses "
                           "Trash, so they cannot be recovered from Trash afterward.");
    }
    // There is no default on purpose of coverage: compilers that check enum switches can then
    // point out a category left without a text. The empty string at the end answers only a value
    // that no case matches.
    switch (category) {
        case Category::systemJunk:
            return platform::L("junk.removal.confirmation.description.system_junk",
                               "Selected caches, logs, and temporary junk files will be removed "
                               "to free disk space.");
        case Category::mailAttachments:
            return platform::L("junk.removal.confirmation.description.mail_attachments",
                               "Selected local Mail attachment caches will be removed. "
                               "Attachments that still exist on the server can usually be "
                               "downloaded again.");
        case Category::trashBins:
            return platform::L("junk.removal.confirmation.description.trash_bins",
                               "Selected Trash items will be permanently deleted. This bypasses "
                               "Trash, so they cannot be recovered from Trash afterward.");
        case Category::universalBinaries:
            return platform::L("junk.removal.confirmation.description.universal_binaries",
                               "Universal binaries use a dedicated safe-removal flow.");
        case Category::xcodeJunk:
            return platform::L("junk.removal.confirmation.description.xcode_junk",
                               "Selected Xcode caches, Derived Data, device support files, or "
                               "simulator-related items will be removed.");
    }
    return {};
}

std::string removalConfirmationCancelTitle() {
    return platform::L("common.cancel", "Cancel");
}

std::string removalConfirmationConfirmTitle(Category category, bool dryRun) {
    // Checked ahead of the category so that a dry run on the Trash offers "Start Dry Run" and not
    // "Permanently Delete".
    if (dryRun)
        return platform::L("junk.removal.confirmation.confirm_dry_run", "Start Dry Run");
    if (category == Category::trashBins) {
        return platform::L("junk.removal.confirmation.confirm_permanent_delete",
                           "Permanently Delete");
    }
    return platform::L("junk.removal.confirmation.confirm_remove", "Remove");
}

// ---- card block ----

JunkCardBlockGeometry cardBlockGeometry(double width, double height) {
    constexpr double spacing = 16;
    // The inner max applies the minimum and the outer min the maximum, after a fixed margin is
    // taken off. An area 1088 wide gives 1000, one 700 wide gives the minimum 760, and one 1300
    // wide gives the maximum 1080. The height works the same way: 426 gives 416.
    const double blockWidth =
        std::min(std::max(width - 88, kCardBlockMinWidth), kCardBlockMaxWidth);
    const double blockHeight =
        std::min(std::max(height - 10, kCardBlockMinHeight), kCardBlockMaxHeight);
    // The left column takes 34 percent of the block and the right column what remains after the
    // gap, so the widths always add up to the block. For a block of 1000 that is 340, a gap of 16
    // and 644.
    const double left = 0.34 * blockWidth;
    const double right = blockWidth - left - spacing;
    // The shares 0.48 and 0.52 add up to 1 over the height without the gap, so the Trash card, the
    // gap and the small cards end level with the system card. Change one and the other must
    // follow. At 416 high they are 192 and 208.
    const double trashHeight = 0.48 * (blockHeight - spacing);
    const double smallHeight = 0.52 * (blockHeight - spacing);
    const double smallWidth = (right - spacing) / 2;

    JunkCardBlockGeometry g;
    // Centring would go negative when the area is narrower than the block: 700 against 760 gives
    // -30, which the max turns into 0, so the block overruns on the right only. An area of 1088
    // with a block of 1000 starts at 44.
    g.block = {std::max(0.0, (width - blockWidth) / 2), 0, blockWidth, blockHeight};
    const double x = g.block.x;
    // Each card is placed from the one before it plus a gap. With the block at 44, the right
    // column starts at 44 + 340 + 16 = 400 and the small row at 192 + 16 = 208. The small cards
    // are (644 - 16) / 2 = 314 wide, the second starts at 730, and it ends at 1044, the block's
    // right edge.
    const double rightX = x + left + spacing;
    const double smallY = trashHeight + spacing;
    g.systemJunk = {x, 0, left, blockHeight};
    g.trash = {rightX, 0, right, trashHeight};
    g.universalBinaries = {rightX, smallY, smallWidth, smallHeight};
    g.xcodeJunk = {rightX + smallWidth + spacing, smallY, smallWidth, smallHeight};
    return g;
}

// ---- execution page ----

std::string executionRunningTitle(Category category) {
    return platform::Lf("junk.execution.running.title", "Cleaning %@\u2026", title(category));
}

std::optional<std::string> executionCountText(int completed, int total) {
    // A total of zero or less yields no text, so the page does not show "0/0".
    if (total < 1)
        return std::nullopt;
    return platform::Lf("%lld/%lld", "%lld/%lld", completed, total);
}

bool isCleanRun(const JunkFileRemovalReport& report) {
    // Decides the badge only. executionResultTitle does not look at journalComplete, so a
    // completed run with nothing left over but an incomplete journal is titled "Cleanup Complete"
    // beside the warning badge, and journalIncompleteNote supplies the reason.
    return report.notRemovedCount() == 0 && report.journalComplete &&
           report.terminationReason == JunkRemovalTerminationReason::completed;
}

std::string executionResultTitle(const JunkFileRemovalReport& report, bool dryRun) {
    // How the run ended outranks everything else: a cancelled dry run reads "Stopped", not "Dry
    // Run". A dry run in turn outranks leftovers, which are then mentioned only by itemsLine.
    if (report.terminationReason == JunkRemovalTerminationReason::cancelled)
        return platform::L("junk.removal.result.title.cancelled", "Stopped");
    if (report.terminationReason == JunkRemovalTerminationReason::journalFull)
        return platform::L("junk.removal.result.title.journal_full", "Stopped \u00B7 Disk Full");
    if (dryRun)
        return platform::L("junk.removal.result.title.dryrun", "Dry Run \u00B7 Nothing Deleted");
    if (report.notRemovedCount() != 0)
        return platform::L("junk.removal.result.title.partial", "Some Items Were Not Removed");
    return platform::L("junk.execution.done.title", "Cleanup Complete");
}

bool titleNamesItsJunk(Category category) {
    // Each category is listed with no default, so a new one calls for a decision here; until then
    // it falls to the last return and gets the wording that adds "junk".
    switch (category) {
        case Category::systemJunk:
        case Category::trashBins:
        case Category::xcodeJunk:
            return true;
        case Category::mailAttachments:
        case Category::universalBinaries:
            return false;
    }
    return false;
}

std::string executionPrimaryLine(const JunkFileRemovalReport& report, bool dryRun) {
    std::int64_t bytes = report.estimatedRemovedBytes;
    if (!dryRun) {
        // A real run discards the estimate and counts only its successes: if two items freed 10 MB
        // and 14 MB before a stop, the line says 24 MB whatever was expected.
        bytes = 0;
        for (const auto& success : report.successes)
            bytes += success.freedBytes;
    }
    // "24 MB of Mail Attachments junk", but not "of System Junk junk" or "of Trash junk".
    if (titleNamesItsJunk(report.category)) {
        return platform::Lf("junk.execution.done.primary_named", "%@ of %@", formatByteCount(bytes),
                            title(report.category));
    }
    return platform::Lf("junk.execution.done.primary", "%@ of %@ junk", formatByteCount(bytes),
                        title(report.category));
}

std::string alreadyGoneText(std::int64_t count) {
    return platform::Lpf("junk.execution.done.already_gone", count, "%lld was already gone",
                         "%lld were already gone", count);
}

std::optional<std::string> journalIncompleteNote(const JunkFileRemovalReport& report) {
    // The two reasons are independent and can both hold; their sentences are then joined by a
    // space into one line. An empty note becomes nullopt, which lets executionSecondaryLine leave
    // out the line break too.
    std::string note;
    if (report.terminationReason == JunkRemovalTerminationReason::journalFull) {
        note = platform::Lpf("junk.execution.done.journal_full", report.notAttemptedCount,
                             "The disk filled up: %lld item was not started and is still in "
                             "place.",
                             "The disk filled up: %lld items were not started and are still in "
                             "place.",
                             report.notAttemptedCount);
    }
    if (!report.journalComplete) {
        if (!note.empty())
            note += " ";
        note += platform::L("junk.execution.done.journal_incomplete",
                            "The cleanup journal could not record all of this run; the disk may "
                            "be full.");
    }
    if (note.empty())
        return std::nullopt;
    return note;
}

namespace {

// Declared ahead because executionSecondaryLine calls it before its body appears. All unnamed
// namespace blocks at this level of one source file are the same namespace, so this matches the
// definition below.
std::string itemsLine(const JunkFileRemovalReport& report, bool dryRun);

}  // namespace

std::string executionSecondaryLine(const JunkFileRemovalReport& report, bool dryRun) {
    // The item line is always present; the Trash line and the journal note each bring their own
    // leading line break, so an absent one leaves no blank line. A run can thus give one, two or
    // three lines, in that order.
    std::string line = itemsLine(report, dryRun);
    if (const JunkTrashShare emptied = emptiedTrashShare(report); emptied.count > 0)
        line += "\n" + emptiedTrashText(emptied.count, emptied.bytes, dryRun);
    if (const auto note = journalIncompleteNote(report))
        line += "\n" + *note;
    return line;
}

namespace {

std::string itemsLine(const JunkFileRemovalReport& report, bool dryRun) {
    const std::size_t notRemoved = report.notRemovedCount();
    const std::size_t gone = report.alreadyGoneCount();
    // Gone before their turn: named apart, never as cleaned.
    const auto withGone = [gone](std::string line) {
        // The line is taken by value, so the suffix is added to this copy and a caller's text
        // passes through unchanged when nothing was gone. With two gone, "Cleaned 5" becomes
        // "Cleaned 5 · 2 were already gone".
        if (gone != 0)
            line += " \u00B7 " + alreadyGoneText(static_cast<std::int64_t>(gone));
        return line;
    };
    // The branches go from dry run to leftovers, to a stopped run, to items already gone, and only
    // when none applies does the text say "Cleaned successfully". A dry run returns here whatever
    // ended it, so a stop is then told by the title alone.
    if (dryRun) {
        if (notRemoved != 0) {
            return withGone(platform::Lf("junk.execution.done.dryrun_not_removed",
                                         "Dry-run test mode: nothing was actually deleted; %lld "
                                         "would not be removed.",
                                         count(notRemoved)));
        }
        return withGone(platform::L("junk.execution.done.dryrun",
                                    "Dry-run test mode: nothing was actually deleted."));
    }
    const std::size_t removed = report.removedCount();
    // Leftovers come before the stop check, so a stopped run that reports items not removed gives
    // both counts, as in "Cleaned 4, 1 not removed", without mentioning the stop.
    if (notRemoved != 0) {
        return withGone(platform::Lf("junk.execution.done.secondary_partial",
                                     "Cleaned %lld, %lld not removed", count(removed),
                                     count(notRemoved)));
    }
    // A stopped run did not clean everything it was given, so it does not say it succeeded.
    if (report.terminationReason != JunkRemovalTerminationReason::completed) {
        return withGone(platform::Lf("junk.execution.done.secondary_stopped",
                                     "Cleaned %lld before stopping", count(removed)));
    }
    // Reached only by a completed run with no leftovers. Items already gone call for a count here,
    // since the run did not clean those itself; past this point gone is zero, so the last text
    // needs no suffix.
    if (gone != 0) {
        return withGone(
            platform::Lf("junk.execution.done.secondary_count", "Cleaned %lld", count(removed)));
    }
    return platform::L("junk.execution.done.secondary_ok", "Cleaned successfully");
}

}  // namespace

std::string executionViewLogTitle() {
    return platform::L("junk.execution.view_log", "View Log");
}

std::string executionDoneTitle() {
    return platform::L("common.done", "Done");
}

JunkExecutionBadge executionBadge(const JunkFileRemovalReport& report) {
    // The values are the symbol, its colour and the circle's colour, in the struct's order. The
    // struct holds views, which stay valid because string literals live as long as the program.
    if (isCleanRun(report))
        return {"checkmark.circle.fill", "B7FF8A", "79E85F"};
    return {"exclamationmark.triangle.fill", "FFD166", "FFD166"};
}

std::vector<JunkExecutionLogRow> executionLogRows(const JunkFileRemovalReport& report) {
    using Kind = JunkExecutionLogRow::Kind;
    std::vector<JunkExecutionLogRow> rows;
    // A name from disk is shown with what would reorder or break the line spelled out.
    const auto row = [](Kind kind, const std::string& path, const std::string& name,
                        const std::string& message, std::string_view symbol,
                        std::string_view colorHex, double symbolOpacity, double textOpacity) {
        // Filled by position, so the order must match the fields of JunkExecutionLogRow. The text
        // slot starts empty because it is built from made.name just below. The path stays as
        // reported, since it identifies the row, and only the name is converted for display. The
        // symbol and colour are stored as views, so callers must pass strings that outlive the
        // rows, as the literals below do.
        JunkExecutionLogRow made{kind,       path,   {},       platform::visibleName(name),
                                 message,    symbol, colorHex, symbolOpacity,
                                 textOpacity};
        // Without a message the text is the bare name, with no dangling dash; with one it reads
        // like "a.log — reason".
        made.text = message.empty()
                        ? made.name
                        : platform::Lf("%@ \u2014 %@", "%@ \u2014 %@", made.name, message);
        return made;
    };
    // Each list has its own cap, so a long run of successes cannot push the failures out. With 50
    // successes, 3 failures and 25 protections the log holds 40 + 3 + 20 = 63 rows, which is also
    // the exact amount reserved.
    const std::size_t successes = std::min(report.successes.size(), kExecutionLogSuccessRows);
    const std::size_t failures = std::min(report.failures.size(), kExecutionLogFailureRows);
    const std::size_t protections =
        std::min(report.protections.size(), kExecutionLogProtectionRows);
    rows.reserve(successes + failures + protections);
    for (std::size_t i = 0; i < successes; ++i) {
        const auto& item = report.successes[i];
        // An item already gone keeps the success kind and uses up one of the success rows, but it
        // carries a reason and a faded minus. The continue keeps it from also getting a checkmark
        // row.
        if (item.alreadyGone) {
            rows.push_back(row(Kind::success, item.path, item.displayName,
                               platform::L("junk.execution.log.already_gone",
                                           "Already gone; nothing was removed or freed"),
                               "minus.circle", "79E85F", 0.6, 0.6));
            continue;
        }
        rows.push_back(
            row(Kind::success, item.path, item.displayName, {}, "checkmark", "79E85F", 1, 0.8));
    }
    for (std::size_t i = 0; i < failures; ++i) {
        const auto& item = report.failures[i];
        rows.push_back(row(Kind::failure, item.path, item.displayName, item.message, "xmark",
                           "FF7A7A", 1, 0.6));
    }
    for (std::size_t i = 0; i < protections; ++i) {
        const auto& item = report.protections[i];
        rows.push_back(row(Kind::protection, item.path, item.displayName, item.message,
                           "shield.lefthalf.filled", "FFFFFF", 0.45, 0.6));
    }
    return rows;
}

}  // namespace brivane
