// Refills a flat row model from a list of values. When the list holds the same items in
// the same order, only the rows whose values changed are announced, so a view keeps its
// scroll position and focus; any other list replaces the rows as one reset. A list given
// to keep is moved from; one only lent is copied row by row, and only where it changed.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/observe/flat_list_model.h"

namespace brivane {

template <class T, class Rows, class SameItem>
void showFlatRows(platform::FlatListModel<T>& model, Rows&& rows, SameItem same) {
    constexpr bool kept = std::is_rvalue_reference_v<Rows&&>;
    bool sameItems = static_cast<int>(rows.size()) == model.size();
    for (int i = 0; sameItems && i < model.size(); ++i)
        sameItems = same(model.at(i), rows[static_cast<std::size_t>(i)]);
    if (!sameItems) {
        model.assign(std::vector<T>(std::forward<Rows>(rows)));
        return;
    }
    for (int i = 0; i < model.size(); ++i) {
        auto& row = rows[static_cast<std::size_t>(i)];
        if (model.at(i) == row)
            continue;
        if constexpr (kept)
            model.replaceAt(i, std::move(row));
        else
            model.replaceAt(i, row);
    }
}

}  // namespace brivane
