#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/manager_category.h"
#include "app/core/manager_menu_label_state.h"
#include "app/core/manager_search_field_state.h"
#include "app/core/manager_style.h"

namespace brivane {
namespace {

TEST(ManagerStyle, DimsTheAccentUnlessGivenADimColour) {
    const Color accent = colorFromHex("5BB6FF");
    const ManagerStyle plain(accent);
    EXPECT_EQ(plain.accent, accent);
    EXPECT_EQ(plain.accentDim, accent.withOpacity(0.45));
    const Color dim = colorFromHex("102030");
    EXPECT_EQ(ManagerStyle(accent, dim).accentDim, dim);

    EXPECT_EQ(plain.textPrimary, paletteWhite(0.92));
    EXPECT_EQ(plain.actionBarBackground, (Color{0, 0, 0, 0.18}));
    EXPECT_EQ(plain.topBarHeight, 50);
    EXPECT_EQ(plain.categoryRailWidth, 220);
    EXPECT_EQ(plain.actionBarHeight, 64);
    EXPECT_EQ(plain.smallFont, (FontStyle{11, FontWeight::semibold}));
}

TEST(ManagerSearchField, FoldsOnlyWhenFocusLeavesAnEmptyField) {
    ManagerSearchFieldState field;
    EXPECT_FALSE(field.isActive());

    field.setHovering(true);
    EXPECT_FALSE(field.isActive());  // hover shows the tint, not the wide field
    EXPECT_EQ(field.lastAnimation(), Animation::easeOut(0.16));

    field.click();
    EXPECT_TRUE(field.isExpanded());
    EXPECT_TRUE(field.isFocused());
    EXPECT_EQ(field.lastAnimation(), Animation::springWith(0.32, 0.88));
    field.click();  // a click on the expanded field never folds it
    EXPECT_TRUE(field.isActive());

    field.focusChanged(false);
    EXPECT_FALSE(field.isActive());
    EXPECT_EQ(field.lastAnimation(), Animation::springWith(0.32, 0.9));

    // Typed text keeps it expanded after focus goes; emptied later by the caller, it stays
    // expanded until focus comes and goes again.
    field.click();
    field.setText("cache");
    field.focusChanged(false);
    EXPECT_TRUE(field.isExpanded());
    field.setText("");
    EXPECT_TRUE(field.isActive());
    field.focusChanged(true);
    field.focusChanged(false);
    EXPECT_FALSE(field.isActive());

    // A field made with a search text shows active at once, never clicked.
    EXPECT_TRUE(ManagerSearchFieldState("logs").isActive());
}

TEST(ManagerMenuLabel, JoinsTitleAndValueAndSizesItsChevron) {
    EXPECT_EQ(managerMenuLabelText("Sort:", "Name"), "Sort: Name");
    EXPECT_EQ(managerMenuLabelText("Sort:", ""), "Sort:");
    EXPECT_EQ(managerMenuLabelText("", "Name"), "Name");
    EXPECT_EQ(managerMenuChevronSize(12), 9);
    EXPECT_EQ(managerMenuChevronSize(11), 9);
    EXPECT_EQ(managerMenuChevronSize(16), 12);

    ManagerMenuLabelState label;
    label.isHovering = true;
    EXPECT_TRUE(label.isActive());
    label.isActiveOverride = false;
    EXPECT_FALSE(label.isActive());
}

struct TitledCategory {
    std::string name;
    std::string title() const { return name; }
    bool operator==(const TitledCategory&) const = default;
};
struct CountedCategory {
    std::string name;
    int count;
    std::string title() const { return name; }
    std::optional<std::string> subtitle() const { return std::to_string(count); }
    bool operator==(const CountedCategory&) const = default;
};

TEST(ManagerCategory, RowsShowTitlesAndOptionalSubtitles) {
    const std::vector<TitledCategory> plain{{"Duplicates"}, {"Downloads"}};
    EXPECT_EQ(managerCategoryRows(plain),
              (std::vector<ManagerCategoryRow>{{"Duplicates", std::nullopt},
                                               {"Downloads", std::nullopt}}));
    EXPECT_EQ(managerCategorySelectedRow(plain, TitledCategory{"Downloads"}), 1);
    EXPECT_EQ(managerCategorySelectedRow(plain, TitledCategory{"Large"}), -1);

    const std::vector<CountedCategory> counted{{"Caches", 3}};
    EXPECT_EQ(managerCategoryRows(counted)[0].subtitle, "3");
}

}  // namespace
}  // namespace brivane
