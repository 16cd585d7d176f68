// The cleaning log card's rules as plain values: how large the card is in the room the
// window gives it, and what each outcome's badge shows.
#pragma once

#include <string>

#include "smartcare/cleaning_records.h"

namespace brivane::smartcare::ui {

struct LogCardSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogCardSize&) const = default;
};

inline constexpr double kLogCardMaxWidth = 880;
inline constexpr double kLogCardMaxHeight = 540;
inline constexpr double kLogCardMargin = 40;

// At most 880 × 540, shrinking with a window too small for that and the margin of 40.
LogCardSize cleaningLogCardSize(double roomWidth, double roomHeight);

// The picture's column beside the 1-point divider: an even share of the card, at most 340.
double logIllustrationWidth(double cardWidth);

enum class LogBadgeTone { white, secondary, tertiary, orange };

// What the row's trailing badge draws: an optional text (verbatim from the entry), then a
// symbol at 14 points.
struct LogOutcomeBadge {
    std::string text;
    LogBadgeTone textTone = LogBadgeTone::secondary;
    std::string symbol;
    LogBadgeTone symbolTone = LogBadgeTone::white;
    bool boldSymbol = false;
    bool operator==(const LogOutcomeBadge&) const = default;
};

LogOutcomeBadge outcomeBadge(const CleaningOutcome& outcome);

// A log row's height: its tallest part (the 36-point icon, the name over its detail, or a
// badge text wrapped over several lines), with 6 above and below.
double logRowHeight(double textHeight, double badgeTextHeight);
// The widest a badge text may be in a row's content: what is left of it beyond the icon
// and a fair share for the name.
double logBadgeTextWidth(double contentWidth, double naturalWidth);

}  // namespace brivane::smartcare::ui
