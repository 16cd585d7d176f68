// The Smart Care screen's arrangement of the four module cards in two rows: sizes and
// centres for the content width, who is the hero, each card's phase and path, and the
// screen's stage title and completion actions. Plain values, recomputed at each redraw.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "smartcare/smart_care_scanner.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane {

inline constexpr double kSmartCareColumnMaxWidth = 1040;
inline constexpr double kSmartCareCardGap = 20;
inline constexpr double kSmartCareRowGap = 12;
inline constexpr double kSmartCareGridPadding = 28;

// The screen's column: min(1040, max(0, W - 96)).
double smartCareContentWidth(double availableWidth);

// The id a scanning or cleaning state carries; none in the other states.
std::optional<std::string> activeModuleID(const SmartCareState& state);
// reviewing and done.
bool isResultState(const SmartCareState& state);
std::string stageTitle(const SmartCareState& state);
// Some module has a log entry.
bool hasCleaningLogEntries(const std::vector<AnyScannerModulePtr>& modules);
// View Log shows in done only, once some module has a log entry.
bool showsViewLog(const SmartCareState& state, const std::vector<AnyScannerModulePtr>& modules);
// "junk-false", "preparing-true": changes when the active module or the result state does.
std::string cardLayoutKey(const SmartCareState& state);

struct CardPoint {
    double x = 0;
    double y = 0;
    bool operator==(const CardPoint&) const = default;
};

struct CardGridGeometry {
    double usableWidth = 0;  // w
    double sideWidth = 0;    // S
    double restWidth = 0;    // R
    double halfWidth = 0;    // H
    double topRowHeight = 0;
    double bottomRowHeight = 0;
    std::array<double, 4> widths{};
    std::array<CardPoint, 4> centres{};

    double gridHeight() const { return topRowHeight + kSmartCareRowGap + bottomRowHeight; }
    double rowHeight(int position) const { return position < 2 ? topRowHeight : bottomRowHeight; }
};

// For the content width W and the scanner's state.
CardGridGeometry cardGridGeometry(double contentWidth, const SmartCareState& state);

// The role of the card at a position (0 to 3) showing `moduleID`.
SmartCareCardRole cardRole(int position, const std::string& moduleID, const SmartCareState& state);
SmartCareCardPhase cardPhase(const AnyScannerModule& module, const SmartCareState& state);

// The two placeholders a scanning status may carry instead of a path.
std::set<std::string> scanningPlaceholders();
// The path a card shows while its module is active.
std::string cardDisplayPath(const AnyScannerModule& module, const std::string& currentDisplayPath);

}  // namespace brivane
