/*
 * Builds the rows of the update, leftover and extension lists from the view model's report and
 * selection state, and turns each row into the text, tooltip and check state of its cells. Data
 * flows one way: a refresh reads the view model and replaces the rows that differ, while a click
 * on a check box goes to the view model and leaves the row itself untouched. The selection
 * therefore lives in the view model, and a row's check flag is a copy that holds until the next
 * refresh. Leftover rows store positions in the report instead of texts, so they must be refreshed
 * whenever the report is replaced.
 */
#include "applications/viewmodel/applications_manager_rows.h"

#include <algorithm>

#include "applications/viewmodel/applications_manager_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "scan/byte_count_format.h"
#include "scan/scan_exclusions.h"

namespace brivane {

using platform::RowCheckState;

namespace {

RowCheckState checkOf(bool checked) {
    return checked ? RowCheckState::checked : RowCheckState::unchecked;
}

}  // namespace

// ---- Updates ----------------------------------------------------------------------------

bool UpdateListModel::setCheck(platform::RowId row, int column, RowCheckState) {
    // The box sits in column 0 alone, and the row must still be in the list before its value is
    // read. The requested state is ignored, because the call flips whatever the selection holds.
    if (column != 0 || !contains(row))
        return false;
    // Taken by value, so the update stays usable even if the toggle leads to a refresh that
    // replaces this row.
    const AvailableUpdate update = value(row).update;
    viewModel_.toggleUpdateSelection(update);
    return true;
}

// Rows follow report order and are matched by update id. If one of ten updates is toggled, the ids
// still line up, so that row alone is replaced; an added, removed or moved update resets the list.
void UpdateListModel::refresh() {
    const auto& updates = viewModel_.report().updates;
    const auto shown = viewModel_.selectedUpdate();
    std::vector<UpdateRow> rows;
    rows.reserve(updates.size());
    for (const AvailableUpdate& update : updates) {
        const std::string id = update.id();
        // The optional is tested before it is read, so with no update selected for the detail
        // every row gets shown = false.
        rows.push_back(
            {update, viewModel_.selectedUpdateIDs().count(id) != 0, shown && shown->id() == id});
    }
    syncListRows(*this, std::move(rows), [](const UpdateRow& a, const UpdateRow& b) {
        return a.update.id() == b.update.id();
    });
}

platform::RowCell UpdateListModel::describe(const UpdateRow& row, int column) const {
    platform::RowCell cell;
    if (column != 0)
        return cell;
    cell.text = row.update.displayName;
    cell.toolTip = row.update.currentVersion + " \u2192 " + row.update.availableVersion;
    cell.check = checkOf(row.checked);
    cell.checkable = true;
    return cell;
}

// ---- Leftovers --------------------------------------------------------------------------

std::string LeftoversListModel::name(const LeftoverRow& row) const {
    // The orphan flag picks the report list that the index points into. There is no bounds check:
    // the index is valid only for the report the row was built from.
    const ApplicationsReport& report = viewModel_.report();
    return row.orphan
               ? report.orphanLeftovers[static_cast<std::size_t>(row.index)].displayName
               : report.installers[static_cast<std::size_t>(row.index)].url.lastPathComponent();
}

std::string LeftoversListModel::keyAt(int position) const {
    const LeftoverRow& row = at(position);
    const ApplicationsReport& report = viewModel_.report();
    return row.orphan ? report.orphanLeftovers[static_cast<std::size_t>(row.index)].id
                      : report.installers[static_cast<std::size_t>(row.index)].url.path();
}

std::string LeftoversListModel::nameAt(int position) const {
    return name(at(position));
}

std::string LeftoversListModel::subtitleAt(int position) const {
    const LeftoverRow& row = at(position);
    return row.orphan
               ? orphanSubtitle(
                     viewModel_.report().orphanLeftovers[static_cast<std::size_t>(row.index)])
               : std::string();
}

// A click in either column toggles the item, unlike the update list. An unknown row id gives a
// negative position and is refused before the row is read.
bool LeftoversListModel::setCheck(platform::RowId row, int, RowCheckState) {
    const int position = rowIndex(row);
    if (position < 0)
        return false;
    const LeftoverRow item = at(position);
    const ApplicationsReport& report = viewModel_.report();
    if (item.orphan)
        viewModel_.toggleOrphanSelection(
            report.orphanLeftovers[static_cast<std::size_t>(item.index)].id);
    else
        viewModel_.toggleInstallerSelection(
            report.installers[static_cast<std::size_t>(item.index)].url);
    return true;
}

void LeftoversListModel::refresh() {
    const ApplicationsReport& report = viewModel_.report();
    const bool orphans =
        viewModel_.leftoversSidebar() == ApplicationsViewModel::LeftoversSidebar::orphans;
    const int sidebar = orphans ? 1 : 0;
    const LeftoverSortKey key = viewModel_.leftoversSortKey();
    const bool ascending = viewModel_.leftoversSortAscending();
    // The sidebar is stored as 0 or 1, so the initial -1 makes the first refresh build the list.
    const bool listChanged =
        sortedRevision_ != viewModel_.reportRevision() || sortedSidebar_ != sidebar;
    if (listChanged || sortedKey_ != static_cast<int>(key) || sortedAscending_ != ascending) {
        if (listChanged) {
            // Rows and name keys are dropped together, since both are tied to positions in the old
            // list.
            sorted_.clear();
            nameKeys_.clear();
            const std::size_t count =
                orphans ? report.orphanLeftovers.size() : report.installers.size();
            sorted_.reserve(count);
            for (std::size_t i = 0; i < count; ++i)
                sorted_.push_back(
                    {orphans, static_cast<int>(i),
                     orphans ? report.orphanLeftovers[i].totalSize : report.installers[i].size,
                     false});
        }
        // Back to report order first, so equal keys keep it in both directions.
        std::sort(sorted_.begin(), sorted_.end(),
                  [](const LeftoverRow& a, const LeftoverRow& b) { return a.index < b.index; });
        if (key == LeftoverSortKey::name) {
            // The rows are in report order here, so sorted_[i].index equals i and each key lands
            // at its report position. Building the keys after the sort below would attach them to
            // the wrong rows. A change of direction finds the sizes equal and reuses the keys.
            if (nameKeys_.size() != sorted_.size())
                nameKeys_ = localizedSortKeys(sorted_.size(),
                                              [this](std::size_t i) { return name(sorted_[i]); });
            const auto& keys = nameKeys_;
            std::stable_sort(sorted_.begin(), sorted_.end(),
                             [&keys, ascending](const LeftoverRow& a, const LeftoverRow& b) {
                                 const std::string& ka = keys[static_cast<std::size_t>(a.index)];
                                 const std::string& kb = keys[static_cast<std::size_t>(b.index)];
                                 return ascending ? ka < kb : kb < ka;
                             });
        } else {
            // Descending order flips the comparison instead of reversing the result, which keeps
            // ties in report order. Sizes 5, 9, 5 at positions 0, 1, 2 give 0, 2, 1 ascending and
            // 1, 0, 2 descending.
            std::stable_sort(sorted_.begin(), sorted_.end(),
                             [ascending](const LeftoverRow& a, const LeftoverRow& b) {
                                 return ascending ? a.size < b.size : a.size > b.size;
                             });
        }
        sortedRevision_ = viewModel_.reportRevision();
        sortedSidebar_ = sidebar;
        sortedKey_ = static_cast<int>(key);
        sortedAscending_ = ascending;
    }
    const auto& groups = viewModel_.selectedOrphans();
    const auto& installers = viewModel_.selectedInstallers();
    // Runs on every refresh, even without a sort. It goes through row.index because a row's place
    // in the sorted list is not its place in the report.
    for (LeftoverRow& row : sorted_) {
        const auto i = static_cast<std::size_t>(row.index);
        row.checked = row.orphan ? groups.count(report.orphanLeftovers[i].id) != 0
                                 : installers.count(report.installers[i].url) != 0;
    }
    // A new report's rows may equal the old ones by value while their texts differ.
    if (listChanged)
        assign(sorted_);
    else
        syncListRows(*this, sorted_, [](const LeftoverRow& a, const LeftoverRow& b) {
            return a.orphan == b.orphan && a.index == b.index;
        });
}

platform::RowCell LeftoversListModel::describe(const LeftoverRow& row, int column) const {
    platform::RowCell cell;
    if (column == 0) {
        cell.text = name(row);
        const ApplicationsReport& report = viewModel_.report();
        cell.toolTip =
            row.orphan ? orphanSubtitle(report.orphanLeftovers[static_cast<std::size_t>(row.index)])
                       : report.installers[static_cast<std::size_t>(row.index)].url.path();
        cell.check = checkOf(row.checked);
        cell.checkable = true;
    } else {
        cell.text = formatByteCount(row.size);
    }
    return cell;
}

// ---- Extensions -------------------------------------------------------------------------

void ExtensionListModel::refresh() {
    // Choosing another kind usually changes the ids and resets the list, while an item with the
    // same id but a new size is replaced in place.
    syncListRows(*this, viewModel_.filteredExtensions(),
                 [](const ExtensionItem& a, const ExtensionItem& b) { return a.id == b.id; });
}

platform::RowCell ExtensionListModel::describe(const ExtensionItem& item, int column) const {
    platform::RowCell cell;
    if (column == 0) {
        cell.text = item.displayName;
        cell.toolTip = abbreviateHomePath(item.url.path());
    } else {
        cell.text = formatByteCount(item.size);
    }
    return cell;
}

}  // namespace brivane
