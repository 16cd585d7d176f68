/*
 * Pure functions turn the scanner's state and its modules into what the Smart Care page shows: the
 * column width, the stage title, the card geometry and each card's role, phase and path. Most
 * decisions start from activeModuleID, which names a module only while one is scanned or cleaned,
 * and from isResultState, which covers reviewing and done. Geometry and roles both follow the
 * active module and have to agree on which card is the narrow one. Nothing is kept between calls,
 * so they can be called in any order.
 */
#include "smartcare/viewmodel/smart_care_card_arrangement.h"

#include <algorithm>

#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// The row-mate of each position, whose activity makes the card compact.
const char* const kRowMates[4] = {"performance", "junk", "clutter", "apps"};

}  // namespace

// The inner max keeps a narrow window from giving a negative width: 60 available gives 0, while
// 600 gives 504 before the column's cap.
double smartCareContentWidth(double availableWidth) {
    return std::min(kSmartCareColumnMaxWidth, std::max(0.0, availableWidth - 96));
}

// For scanning and cleaning the state's text carries the module id; in other states it is not read
// as one.
std::optional<std::string> activeModuleID(const SmartCareState& state) {
    if (state.is(SmartCareState::Case::scanning) || state.is(SmartCareState::Case::cleaning)) {
        return state.text;
    }
    return std::nullopt;
}

bool isResultState(const SmartCareState& state) {
    return state.is(SmartCareState::Case::reviewing) || state.is(SmartCareState::Case::done);
}

// States without a title, scanning among them, give an empty string.
std::string stageTitle(const SmartCareState& state) {
    switch (state.kind) {
        case SmartCareState::Case::preparing:
            return platform::L("smart_care.view.stage.preparing", "Preparing tasks...");
        case SmartCareState::Case::cleaning:
            return platform::L("smart_care.view.stage.cleaning", "Running tasks...");
        case SmartCareState::Case::reviewing:
            return platform::L("smart_care.view.stage.reviewing",
                               "Tasks are ready. Here's what we found:");
        case SmartCareState::Case::done:
            return platform::L("smart_care.view.stage.done",
                               "Nice work. Your Mac is in good shape.");
        default:
            return {};
    }
}

// Every pointer in the list must be non-null; an empty list gives false.
bool hasCleaningLogEntries(const std::vector<AnyScannerModulePtr>& modules) {
    return std::any_of(modules.begin(), modules.end(),
                       [](const AnyScannerModulePtr& m) { return !m->cleaningLog().empty(); });
}

bool showsViewLog(const SmartCareState& state, const std::vector<AnyScannerModulePtr>& modules) {
    return state.is(SmartCareState::Case::done) && hasCleaningLogEntries(modules);
}

// Holds exactly the two inputs cardGridGeometry takes from the state, so equal keys mean equal
// geometry at one width. Scanning and cleaning "junk" both give "junk-false"; reviewing and done
// both give "preparing-true".
std::string cardLayoutKey(const SmartCareState& state) {
    return activeModuleID(state).value_or("preparing") + "-" +
           (isResultState(state) ? "true" : "false");
}

CardGridGeometry cardGridGeometry(double contentWidth, const SmartCareState& state) {
    CardGridGeometry g;
    const double w = std::max(0.0, contentWidth - 2 * kSmartCareGridPadding);
    g.usableWidth = w;
    // A quarter of the usable width, held between 210 and 260: 800 gives 210, 1000 gives 250 and
    // 1200 gives 260.
    g.sideWidth = std::min(std::max(0.25 * w, 210.0), 260.0);
    g.restWidth = std::max(0.0, w - g.sideWidth - kSmartCareCardGap);
    g.halfWidth = std::max(0.0, (w - kSmartCareCardGap) / 2);
    const auto active = activeModuleID(state);
    // With no active module the top row counts as active, matching the widths chosen below.
    const bool topActive = !active || *active == "junk" || *active == "performance";
    if (isResultState(state)) {
        g.topRowHeight = g.bottomRowHeight = 220;
    } else {
        g.topRowHeight = topActive ? 310 : 155;
        g.bottomRowHeight = topActive ? 155 : 310;
    }
    const double S = g.sideWidth;
    const double R = g.restWidth;
    const double H = g.halfWidth;
    // In the active module's row it gets the rest width and its neighbour the side width; the
    // other row is halved. The last branch takes "apps" and any id not named above.
    if (!active || *active == "junk") {
        g.widths = {R, S, H, H};
    } else if (*active == "performance") {
        g.widths = {S, R, H, H};
    } else if (*active == "clutter") {
        g.widths = {H, H, S, R};
    } else {
        g.widths = {H, H, R, S};
    }
    const auto& wd = g.widths;
    // Centres, not corners: with a 310 top row the upper cards centre at y 155, and the lower ones
    // at 310 plus the row gap plus 77.5.
    const double top = g.topRowHeight / 2;
    const double bottom = g.topRowHeight + kSmartCareRowGap + g.bottomRowHeight / 2;
    g.centres = {CardPoint{wd[0] / 2, top}, CardPoint{wd[0] + kSmartCareCardGap + wd[1] / 2, top},
                 CardPoint{wd[2] / 2, bottom},
                 CardPoint{wd[2] + kSmartCareCardGap + wd[3] / 2, bottom}};
    return g;
}

SmartCareCardRole cardRole(int position, const std::string& moduleID, const SmartCareState& state) {
    const auto active = activeModuleID(state);
    if (!active) {
        return SmartCareCardRole::wide;
    }
    if (moduleID == *active) {
        return SmartCareCardRole::hero;
    }
    // The range check guards the table lookup. With "junk" active, position 1 is compact, the same
    // card that cardGridGeometry makes narrow.
    if (position >= 0 && position < 4 && *active == kRowMates[position]) {
        return SmartCareCardRole::compact;
    }
    return SmartCareCardRole::wide;
}

SmartCareCardPhase cardPhase(const AnyScannerModule& module, const SmartCareState& state) {
    using P = SmartCareCardPhase;
    const ModuleStatus::Case status = module.status().kind;
    const bool skipped = status == ModuleStatus::Case::skipped;
    switch (state.kind) {
        case SmartCareState::Case::done:
            return skipped ? P::skipped : P::done;
        case SmartCareState::Case::cleaning:
            // Tested before the id, so a skipped module with a scan result shows as skipped even
            // when the state names it. One without a result falls through to the checks below.
            if (skipped && module.scanResult()) {
                return P::skipped;
            }
            if (module.id() == state.text) {
                return P::cleaning;
            }
            return module.cleaningProgress().kind == CleaningProgress::Case::completed
                       ? P::completed
                       : P::pending;
        case SmartCareState::Case::reviewing:
            return skipped ? P::skipped : P::review;
        default:
            break;
    }
    // Cleaning has already returned, so only scanning can name a module here. It comes before the
    // status, so the scanned card is active whatever its status says.
    const auto active = activeModuleID(state);
    if (active && module.id() == *active) {
        return P::active;
    }
    // While preparing, a module's own status is ignored and every card waits.
    if (state.is(SmartCareState::Case::preparing)) {
        return P::pending;
    }
    switch (status) {
        case ModuleStatus::Case::finished:
            return P::completed;
        case ModuleStatus::Case::error:
            return P::failed;
        case ModuleStatus::Case::skipped:
            return P::stopped;
        case ModuleStatus::Case::pending:
        case ModuleStatus::Case::scanning:
            return P::dimmed;
    }
    return P::dimmed;
}

// The two keys are translated separately and may differ, so both texts count; equal ones collapse
// in the set.
std::set<std::string> scanningPlaceholders() {
    return {platform::L("smart_care.scanning.current_path.placeholder", "Scanning..."),
            platform::L("smart_care.view.scanning.current_path.placeholder_alt", "Scanning...")};
}

std::string cardDisplayPath(const AnyScannerModule& module, const std::string& currentDisplayPath) {
    const ModuleStatus& status = module.status();
    if (status.is(ModuleStatus::Case::scanning) && !status.text.empty()) {
        // Trimming serves the comparison only; a real path is returned exactly as the status holds
        // it.
        if (scanningPlaceholders().count(platform::trimmingWhitespace(status.text)) == 0) {
            return status.text;
        }
    }
    return currentDisplayPath;
}

}  // namespace brivane
