/*
 * Turns room sizes, text sizes and cleaning outcomes into the card size, row height and badge the
 * cleaning log uses; each function works from its arguments and fixed limits alone.
 */
#include "smartcare/ui/smart_care_log_layout.h"

#include <algorithm>

#include "smartcare/viewmodel/smart_care_cleaning_log.h"

namespace brivane::smartcare::ui {

// A room of 1000 × 600 gives 880 × 520: 920 is cut to 880, while 600 - 80 fits. A room under 80
// gives 0, not a negative size.
LogCardSize cleaningLogCardSize(double roomWidth, double roomHeight) {
    return {std::clamp(roomWidth - 2 * kLogCardMargin, 0.0, kLogCardMaxWidth),
            std::clamp(roomHeight - 2 * kLogCardMargin, 0.0, kLogCardMaxHeight)};
}

double logIllustrationWidth(double cardWidth) {
    return std::clamp((cardWidth - 1) / 2, 0.0, 340.0);
}

LogOutcomeBadge outcomeBadge(const CleaningOutcome& outcome) {
    switch (outcome.kind) {
        case CleaningOutcome::Case::success:
            return {{}, LogBadgeTone::white, "checkmark", LogBadgeTone::white, true};
        case CleaningOutcome::Case::info:
            return {{}, LogBadgeTone::secondary, "info.circle", LogBadgeTone::secondary, false};
        case CleaningOutcome::Case::failed:
            return {outcome.text.value_or(std::string()), LogBadgeTone::orange,
                    "exclamationmark.triangle.fill", LogBadgeTone::orange, true};
        case CleaningOutcome::Case::skipped:
            return {protectedLabel(outcome.text), LogBadgeTone::secondary, "minus.circle",
                    LogBadgeTone::tertiary, false};
    }
    return {};
}

double logRowHeight(double textHeight, double badgeTextHeight) {
    return std::max({36.0, textHeight, badgeTextHeight}) + 2 * 6;
}

// A text keeps its natural width up to two fifths of the content: with 400 points, 120 stays 120
// and 300 becomes 160.
double logBadgeTextWidth(double contentWidth, double naturalWidth) {
    return std::clamp(std::min(naturalWidth, contentWidth * 0.4), 0.0, naturalWidth);
}

}  // namespace brivane::smartcare::ui
