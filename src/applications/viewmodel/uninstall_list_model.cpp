/*
 * Keeps the list's rows in step with the view model while disturbing as little as possible. A
 * check box click goes to the view model, and the resulting refresh brings the new state back. The
 * cells are computed from the view model on demand, so the remembered check states, held by row
 * position, serve only to detect selection changes.
 */
#include "applications/viewmodel/uninstall_list_model.h"

#include "applications/viewmodel/applications_view_model.h"

namespace brivane {

namespace {

platform::RowCheckState checkState(UninstallSelectionState state) {
    switch (state) {
        case UninstallSelectionState::selected: return platform::RowCheckState::checked;
        case UninstallSelectionState::mixed: return platform::RowCheckState::mixed;
        case UninstallSelectionState::unselected: return platform::RowCheckState::unchecked;
    }
    return platform::RowCheckState::unchecked;
}

}  // namespace

std::string UninstallListModel::headerText(int column) const {
    switch (column) {
        case nameColumn: return title(UninstallSortOrder::name);
        case sizeColumn: return title(UninstallSortOrder::size);
        default: return {};
    }
}

// The requested state is ignored: the view model works out the new selection from the current one.
bool UninstallListModel::setCheck(platform::RowId row, int column, platform::RowCheckState) {
    if (column != nameColumn || !contains(row))
        return false;
    // A copy: the toggle refreshes the rows.
    const ApplicationModel app = *value(row).app;
    viewModel_.toggleAppSelection(app);
    return true;
}

void UninstallListModel::refresh(const std::vector<const ApplicationModel*>& apps) {
    std::vector<platform::RowCheckState> checks;
    checks.reserve(apps.size());
    for (const ApplicationModel* app : apps)
        checks.push_back(checkState(viewModel_.appSelectionState(*app)));
    bool sameRows = static_cast<int>(apps.size()) == size();
    // Rows are matched by position and location, so swapping two applications counts as different
    // rows and leads to a reset.
    for (int i = 0; sameRows && i < size(); ++i)
        sameRows = app(i).url == apps[i]->url;
    if (!sameRows) {
        // Stored before the rows are assigned, so both lists already agree when the new rows
        // appear.
        checks_ = std::move(checks);
        std::vector<UninstallRow> rows;
        rows.reserve(apps.size());
        for (const ApplicationModel* app : apps)
            rows.push_back(UninstallRow{app});
        assign(std::move(rows));
        return;
    }
    // The old rows may point into the report being replaced, alive until this returns.
    for (int i = 0; i < size(); ++i) {
        if (!(app(i) == *apps[i]) || app(i).displayName != apps[i]->displayName ||
            checks_[i] != checks[i]) {
            checks_[i] = checks[i];
            replaceAt(i, UninstallRow{apps[i]});
        } else if (at(i).app != apps[i]) {
            // The application is equal but lives at a new address. Without this the row would keep
            // pointing into the old report after it is gone.
            updateQuietly(idAt(i), [&](UninstallRow& row) { row.app = apps[i]; });
        }
    }
}

platform::RowCell UninstallListModel::describe(const UninstallRow& row, int column) const {
    const ApplicationModel& app = *row.app;
    platform::RowCell cell;
    switch (column) {
        case nameColumn:
            cell.text = app.displayName;
            cell.toolTip = app.url.path();
            cell.check = checkState(viewModel_.appSelectionState(app));
            cell.checkable = true;
            break;
        case sizeColumn: cell.text = viewModel_.footprintText(app); break;
        default: break;
    }
    return cell;
}

}  // namespace brivane
