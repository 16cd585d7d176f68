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

// A stable sort by name (the locale's order) or by size; equal keys keep report order in
// both directions.
void sortRows(std::vector<LeftoverRow>& rows, LeftoverSortKey key, bool ascending) {
    if (key == LeftoverSortKey::name) {
        std::stable_sort(rows.begin(), rows.end(),
                         [ascending](const LeftoverRow& a, const LeftoverRow& b) {
                             const int order = localizedCompare(a.name, b.name);
                             return ascending ? order < 0 : order > 0;
                         });
    } else {
        std::stable_sort(rows.begin(), rows.end(),
                         [ascending](const LeftoverRow& a, const LeftoverRow& b) {
                             return ascending ? a.size < b.size : a.size > b.size;
                         });
    }
}

}  // namespace

// ---- Updates ----------------------------------------------------------------------------

bool UpdateListModel::setCheck(platform::RowId row, int column, RowCheckState) {
    if (column != 0 || !contains(row))
        return false;
    const AvailableUpdate update = value(row).update;
    viewModel_.toggleUpdateSelection(update);
    return true;
}

void UpdateListModel::refresh() {
    const auto& updates = viewModel_.report().updates;
    const auto shown = viewModel_.selectedUpdate();
    std::vector<UpdateRow> rows;
    rows.reserve(updates.size());
    for (const AvailableUpdate& update : updates) {
        const std::string id = update.id();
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

std::vector<LeftoverRow> sortedOrphanRows(const std::vector<OrphanLeftoverGroup>& groups,
                                          LeftoverSortKey key, bool ascending) {
    std::vector<LeftoverRow> rows;
    rows.reserve(groups.size());
    for (const OrphanLeftoverGroup& group : groups)
        rows.push_back(
            {true, group.id, group.displayName, orphanSubtitle(group), group.totalSize, false});
    sortRows(rows, key, ascending);
    return rows;
}

std::vector<LeftoverRow> sortedInstallerRows(const std::vector<InstallerArtifact>& installers,
                                             LeftoverSortKey key, bool ascending) {
    std::vector<LeftoverRow> rows;
    rows.reserve(installers.size());
    for (const InstallerArtifact& installer : installers)
        rows.push_back({false,
                        installer.url.path(),
                        installer.url.lastPathComponent(),
                        {},
                        installer.size,
                        false});
    sortRows(rows, key, ascending);
    return rows;
}

bool LeftoversListModel::setCheck(platform::RowId row, int, RowCheckState) {
    if (!contains(row))
        return false;
    const LeftoverRow item = value(row);
    if (item.orphan)
        viewModel_.toggleOrphanSelection(item.key);
    else
        viewModel_.toggleInstallerSelection(platform::FileURL(item.key));
    return true;
}

void LeftoversListModel::refresh() {
    const bool orphans =
        viewModel_.leftoversSidebar() == ApplicationsViewModel::LeftoversSidebar::orphans;
    const int sidebar = orphans ? 1 : 0;
    const int key = static_cast<int>(viewModel_.leftoversSortKey());
    const bool ascending = viewModel_.leftoversSortAscending();
    if (sortedRevision_ != viewModel_.reportRevision() || sortedSidebar_ != sidebar ||
        sortedKey_ != key || sortedAscending_ != ascending) {
        sorted_ = orphans ? sortedOrphanRows(viewModel_.report().orphanLeftovers,
                                             viewModel_.leftoversSortKey(), ascending)
                          : sortedInstallerRows(viewModel_.report().installers,
                                                viewModel_.leftoversSortKey(), ascending);
        sortedRevision_ = viewModel_.reportRevision();
        sortedSidebar_ = sidebar;
        sortedKey_ = key;
        sortedAscending_ = ascending;
    }
    const auto& groups = viewModel_.selectedOrphans();
    const auto& installers = viewModel_.selectedInstallers();
    for (LeftoverRow& row : sorted_)
        row.checked = row.orphan ? groups.count(row.key) != 0
                                 : installers.count(platform::FileURL(row.key)) != 0;
    syncListRows(*this, sorted_,
                 [](const LeftoverRow& a, const LeftoverRow& b) { return a.key == b.key; });
}

platform::RowCell LeftoversListModel::describe(const LeftoverRow& row, int column) const {
    platform::RowCell cell;
    if (column == 0) {
        cell.text = row.name;
        cell.toolTip = row.orphan ? row.subtitle : row.key;
        cell.check = checkOf(row.checked);
        cell.checkable = true;
    } else {
        cell.text = formatByteCount(row.size);
    }
    return cell;
}

// ---- Extensions -------------------------------------------------------------------------

void ExtensionListModel::refresh() {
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
