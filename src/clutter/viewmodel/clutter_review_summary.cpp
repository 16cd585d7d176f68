/*
 * Turns one report into the texts and flags the review screen shows. The headline uses the number
 * of files across the lists, while a shared helper builds each category's card from that
 * category's own list, choosing between a found and an empty wording. The result is a plain value
 * that keeps no link to the report, so it has to be built again after the report changes, for
 * instance once files have been removed.
 */
#include "clutter/viewmodel/clutter_review_summary.h"

#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

using platform::L;
using platform::Lf;
using platform::Lpf;

namespace {

// One emptiness test drives the wording, found and checkEnabled, so a card can't offer a check
// next to its empty text.
ClutterReviewCardSummary card(ClutterManagerCategory category, const ClutterReport& report) {
    ClutterReviewCardSummary summary;
    summary.category = category;
    summary.found = !report.items(category).empty();
    summary.checkEnabled = summary.found;
    // Converted because %lld takes a long long, not a size_t. The plural lookups get it twice,
    // first to choose the form and then to fill the text: in English 1 gives "Found 1 duplicate
    // file" and 3 gives "Found 3 duplicate files".
    const auto count = static_cast<long long>(report.items(category).size());
    // Shown by the large-and-old and downloads titles; the other two titles state the count
    // instead.
    const std::string size = formatByteCount(report.totalSize(category));
    // There is no default branch, so a case added to the enum but not here would yield a card with
    // an empty title and subtitle.
    switch (category.value) {
        case ClutterManagerCategory::Case::duplicates:
            // The copies come from the whole chosen folder, not from Downloads alone.
            summary.title =
                summary.found
                    ? Lpf("clutter.review.duplicates.found_title", count,
                          "Found %lld duplicate file", "Found %lld duplicate files", count)
                    : L("clutter.review.duplicates.empty_title", "No Duplicate Files Found");
            summary.subtitle = summary.found ? duplicatesFoundSubtitle(report)
                                             : L("clutter.review.duplicates.empty_subtitle",
                                                 "This scan did not find duplicate files.");
            break;
        case ClutterManagerCategory::Case::largeOldFiles:
            summary.title = summary.found ? Lf("clutter.review.large_old_files.found_title",
                                               "Found %@ of Large & Old Files", size)
                                          : L("clutter.review.large_old_files.empty_title",
                                              "No Large & Old Files Found");
            summary.subtitle =
                summary.found
                    ? L("clutter.review.large_old_files.found_subtitle",
                        "Consider removing large files you may have forgotten and no longer "
                        "need.")
                    : L("clutter.review.large_old_files.empty_subtitle",
                        "Recently used large files do not appear here.");
            break;
        case ClutterManagerCategory::Case::downloads:
            summary.title =
                summary.found
                    ? Lf("clutter.review.downloads.found_title", "Found %@ of Downloads", size)
                    : L("clutter.review.downloads.empty_title", "No Downloads to Organize");
            summary.subtitle =
                summary.found ? L("clutter.review.downloads.found_subtitle",
                                  "Review and remove unnecessary downloaded files to save space.")
                              : L("clutter.review.downloads.empty_subtitle",
                                  "Downloads looks clean for now.");
            break;
        case ClutterManagerCategory::Case::similarImages:
            summary.title =
                summary.found
                    ? Lpf("clutter.review.similar_images.found_title", count,
                          "Found %lld similar photo", "Found %lld similar photos", count)
                    : L("clutter.review.similar_images.empty_title", "No Similar Photos Found");
            summary.subtitle = summary.found
                                   ? L("clutter.review.similar_images.found_subtitle",
                                       "Review photos in groups before deciding which one to keep.")
                                   : L("clutter.review.similar_images.empty_subtitle",
                                       "This scan found no similar photos to review.");
            break;
    }
    return summary;
}

}  // namespace

ClutterReviewSummary clutterReviewSummary(const ClutterReport& report) {
    ClutterReviewSummary summary;
    // A file can sit in several lists, so this may be less than the cards' counts added up: 3
    // duplicates and 2 downloads with one file in common make 4 here.
    summary.fileCount = report.allItems().size();
    summary.viewAllEnabled = summary.fileCount > 0;
    // Tests the same count as View All, so the line about organizing and the enabled button go
    // together.
    summary.headline =
        summary.fileCount > 0
            ? Lpf("clutter.review.headline.found", static_cast<long long>(summary.fileCount),
                  "You have %lld file to organize.\nUse quick recommendations or review manually.",
                  "You have %lld files to organize.\nUse quick recommendations or review manually.",
                  static_cast<long long>(summary.fileCount))
            : L("clutter.review.headline.empty", "No files need organizing.");
    summary.duplicates = card(ClutterManagerCategory::duplicates, report);
    summary.similarImages = card(ClutterManagerCategory::similarImages, report);
    summary.largeOldFiles = card(ClutterManagerCategory::largeOldFiles, report);
    summary.downloads = card(ClutterManagerCategory::downloads, report);
    return summary;
}

}  // namespace brivane
