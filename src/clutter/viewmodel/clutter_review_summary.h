// The review screen's figures and texts from one report: the headline with the number of
// distinct files, whether View All can open, and each card's title, subtitle and Check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "clutter/viewmodel/clutter_report.h"
#include "clutter/viewmodel/clutter_vocabulary.h"

namespace brivane {

struct ClutterReviewCardSummary {
    ClutterManagerCategory category;
    bool found = false;  // the list is not empty
    std::string title;
    std::string subtitle;
    bool checkEnabled = false;
    bool operator==(const ClutterReviewCardSummary&) const = default;
};

struct ClutterReviewSummary {
    std::size_t fileCount = 0;  // each standardised path once, over all four lists
    std::string headline;
    bool viewAllEnabled = false;
    ClutterReviewCardSummary duplicates;
    ClutterReviewCardSummary similarImages;
    ClutterReviewCardSummary largeOldFiles;
    ClutterReviewCardSummary downloads;
    bool operator==(const ClutterReviewSummary&) const = default;
};

ClutterReviewSummary clutterReviewSummary(const ClutterReport& report);

}  // namespace brivane
