// What a manager's category rail lists: any type whose values compare equal and that has
// a title (already localized) and, optionally, a subtitle shown at the row's end.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <vector>

namespace brivane {

template <class Category>
concept ManagerCategoryRepresentable = std::equality_comparable<Category> &&
    requires(const Category& category) {
    { category.title() } -> std::convertible_to<std::string>;
};

// One row of the rail as drawn.
struct ManagerCategoryRow {
    std::string title;
    std::optional<std::string> subtitle;

    bool operator==(const ManagerCategoryRow&) const = default;
};

template <ManagerCategoryRepresentable Category>
std::optional<std::string> managerCategorySubtitle(const Category& category) {
    if constexpr (requires { category.subtitle(); }) {
        return category.subtitle();
    } else {
        return std::nullopt;  // the default: titles only
    }
}

template <ManagerCategoryRepresentable Category>
std::vector<ManagerCategoryRow> managerCategoryRows(const std::vector<Category>& categories) {
    std::vector<ManagerCategoryRow> rows;
    rows.reserve(categories.size());
    for (const auto& category : categories) {
        rows.push_back({std::string(category.title()), managerCategorySubtitle(category)});
    }
    return rows;
}

// The row of the selected category, or -1 when it is not among them (no row lights up).
template <ManagerCategoryRepresentable Category>
int managerCategorySelectedRow(const std::vector<Category>& categories, const Category& selected) {
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (categories[i] == selected) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace brivane
