/*
 * Flattens the two lists of disabled items into rows under section headers, and turns a row back
 * into its entry or its text. show builds the rows from the lists and the sets of running
 * restores; a record row holds just its index and id, and the lookups and describe read the entry
 * through that index. The lists are referenced, not copied, so show has to run again after they
 * change.
 */
#include "performance/viewmodel/performance_recovery_list_model.h"

#include "performance/viewmodel/performance_flat_rows.h"
#include "platform/text/localization.h"

namespace brivane {

using Kind = PerformanceRecoveryListRow::Kind;

void PerformanceRecoveryListModel::show(const std::set<platform::Uuid>& launchInFlight,
                                        const std::set<platform::Uuid>& loginInFlight) {
    std::vector<PerformanceRecoveryListRow> rows;
    // The 2 leaves room for both section headers.
    rows.reserve(launchItems_.size() + loginItems_.size() + 2);
    const auto section = [&](Kind header, Kind item, const auto& entries, const auto& inFlight) {
        if (entries.empty())
            return;
        // With two launch items and no login items, the rows are a header with count 2 and records
        // at positions 0 and 1; the login header is left out.
        rows.push_back({header, static_cast<int>(entries.size()), 0, {}, false});
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& id = entries[i].manifest.id;
            rows.push_back({item, 0, static_cast<int>(i), id, inFlight.contains(id)});
        }
    };
    section(Kind::backgroundSection, Kind::backgroundItem, launchItems_, launchInFlight);
    section(Kind::loginSection, Kind::loginItem, loginItems_, loginInFlight);
    // Rows are the same if kind and id agree, so a row whose restore starts or whose position
    // shifts still counts as the same one. Headers carry default ids and are told apart by kind.
    showFlatRows(
        *this, std::move(rows),
        [](const PerformanceRecoveryListRow& shown, const PerformanceRecoveryListRow& next) {
            return shown.kind == next.kind && shown.id == next.id;
        });
}

const DisabledLaunchItemRestoreEntry* PerformanceRecoveryListModel::launchItem(int row) const {
    if (row < 0 || row >= size() || at(row).kind != Kind::backgroundItem)
        return nullptr;
    // The list may have shrunk since the last show, so the stored index is checked again before
    // use.
    const auto position = static_cast<std::size_t>(at(row).position);
    return position < launchItems_.size() ? &launchItems_[position] : nullptr;
}

const DisabledLoginItemRestoreEntry* PerformanceRecoveryListModel::loginItem(int row) const {
    if (row < 0 || row >= size() || at(row).kind != Kind::loginItem)
        return nullptr;
    const auto position = static_cast<std::size_t>(at(row).position);
    return position < loginItems_.size() ? &loginItems_[position] : nullptr;
}

platform::RowCell PerformanceRecoveryListModel::describe(const PerformanceRecoveryListRow& row,
                                                         int) const {
    platform::RowCell cell;
    const auto position = static_cast<std::size_t>(row.position);
    switch (row.kind) {
        case Kind::backgroundSection:
            cell.text = platform::L("performance.recovery.section.background_items",
                                    "Disabled Background Items");
            break;
        case Kind::loginSection:
            cell.text =
                platform::L("performance.recovery.section.login_items", "Disabled Login Items");
            break;
        case Kind::backgroundItem:
            // An index past the end leaves the cell empty.
            if (position < launchItems_.size()) {
                cell.text = launchItems_[position].displayName();
                cell.toolTip = launchItems_[position].manifest.originalPath;
            }
            break;
        case Kind::loginItem:
            if (position < loginItems_.size()) {
                cell.text = loginItems_[position].manifest.name;
                cell.toolTip = loginItems_[position].manifest.originalPath;
            }
            break;
    }
    return cell;
}

}  // namespace brivane
