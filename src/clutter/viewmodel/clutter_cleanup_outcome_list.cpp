/*
 * Turns each removal outcome into four cells for the card's log. headerText names a column and
 * describe fills it, so both have to agree with the Column enum and columnCount.
 */
#include "clutter/viewmodel/clutter_cleanup_outcome_list.h"

#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

std::string ClutterCleanupOutcomeList::headerText(int column) const {
    switch (column) {
        case nameColumn:
            return platform::L("common.name", "Name");
        case folderColumn:
            return platform::L("clutter.cleanup.column.folder", "Folder");
        case sizeColumn:
            return platform::L("common.size", "Size");
        default:
            return platform::L("clutter.cleanup.column.result", "Result");
    }
}

platform::RowCell ClutterCleanupOutcomeList::describe(
    const ClutterCleanupPresentation::Outcome& outcome, int column) const {
    switch (column) {
        case nameColumn:
            return {.text = outcome.name, .toolTip = outcome.id.path()};
        case folderColumn:
            return {.text = outcome.parentDisplayName};
        case sizeColumn:
            return {.text = formatByteCount(outcome.size)};
        // resultColumn lands here, as does an index outside the enum; the cell is built below from
        // success and error.
        default:
            break;
    }
    if (outcome.success)
        return {.text = platform::L("clutter.cleanup.result.moved", "Moved to Trash"),
                .symbol = "checkmark.circle.fill"};
    // A failure without an error text still gets the warning symbol, beside an empty text.
    return {.text = outcome.error.value_or(std::string()),
            .symbol = "exclamationmark.triangle.fill"};
}

}  // namespace brivane
