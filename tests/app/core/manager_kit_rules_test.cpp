/*
 * Checks the rules behind the manager screens' shared controls without creating any widgets: style
 * defaults, the search field, the menu label and the category rows. The search field takes most of
 * the room, since its state depends on text, on the focus of two separate parts and on the order
 * of events. One test walks it through clicks, and a table then replays keyboard and focus
 * sequences step by step. The category tests use two small types to show what the row functions
 * accept.
 */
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
    // Without a dim colour the accent itself is thinned; a given one, as below, is used unchanged
    // with no opacity applied.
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
    // Hovering has its own short fade; opening and folding use springs that differ only in
    // damping, 0.88 against 0.9, so the last animation tells which change took place.
    EXPECT_EQ(field.lastAnimation(), Animation::easeOut(0.16));

    field.click();
    EXPECT_TRUE(field.isExpanded());
    EXPECT_TRUE(field.isFocused());
    EXPECT_EQ(field.lastAnimation(), Animation::springWith(0.32, 0.88));
    field.click();  // a click on the expanded field never folds it
    EXPECT_TRUE(field.isActive());

    // Two conditions must meet for folding: the focus leaves and the text is empty. Here the field
    // was never typed in, so losing the focus is enough.
    field.focusChanged(false);
    EXPECT_FALSE(field.isActive());
    EXPECT_EQ(field.lastAnimation(), Animation::springWith(0.32, 0.9));

    // Typed text keeps it expanded after focus goes; emptied later by the caller, it stays
    // expanded until focus comes and goes again.
    field.click();
    field.setText("cache");
    field.focusChanged(false);
    EXPECT_TRUE(field.isExpanded());
    // Clearing the text is not a focus event, so it does not fold the field by itself. The next
    // loss of focus finds the text empty and folds it.
    field.setText("");
    EXPECT_TRUE(field.isActive());
    field.focusChanged(true);
    field.focusChanged(false);
    EXPECT_FALSE(field.isActive());

    // A field made with a search text shows active at once, never clicked.
    EXPECT_TRUE(ManagerSearchFieldState("logs").isActive());
}

// One keyboard or focus event on the search field's state.
enum class SearchFieldStep {
    tabOnto,        // the control takes focus by Tab or Shift+Tab
    otherFocus,     // the control takes focus otherwise (the window comes back)
    controlBlur,    // the control loses focus
    inputFocus,     // the text input takes focus
    inputBlur,      // the text input loses focus
    spaceOrReturn,  // on the control
    escape,         // in the text input
    type,           // the user types "log"
    clear,          // the user deletes the text
};

// A starting text, the steps to replay and the state expected after the last one. The checks run
// only at the end, so a state in between needs a case of its own that stops there.
struct SearchFieldKeyCase {
    const char* name;
    std::string text;
    std::vector<SearchFieldStep> steps;
    // Whether the field shows wide. This can hold without any focus, as in the case that starts
    // with the text "logs".
    bool active;
    bool focused;         // the text input
    bool controlFocused;  // the folded magnifier
    bool taken;           // the last step's key or focus was taken by the field
    // Compared only when taken is true. No value then means that the last change is expected to
    // leave no animation, as when Escape clears typed text.
    std::optional<Animation> animation;
};

TEST(ManagerSearchField, KeyboardReachesOpensAndFoldsTheField) {
    using enum SearchFieldStep;
    const auto opening = Animation::springWith(0.32, 0.88);
    const auto folding = Animation::springWith(0.32, 0.9);
    // The two Escape cases trace the rule: after "log" is typed, the first Escape empties the text
    // and keeps the field open with the focus, and the second finds it empty, folds it and returns
    // the focus to the control. In the "logs" case the control passes its focus on, yet focused
    // stays false because no inputFocus step follows.
    const std::vector<SearchFieldKeyCase> cases = {
        {"tab onto the folded control opens it", "", {tabOnto}, true, true, false, true, opening},
        {"the text input taking that focus keeps the opening",
         "",
         {tabOnto, controlBlur, inputFocus},
         true,
         true,
         false,
         true,
         opening},
        {"tabbing on from the empty field folds it",
         "",
         {tabOnto, controlBlur, inputFocus, inputBlur},
         false,
         false,
         false,
         true,
         folding},
        {"other focus leaves it folded, lit",
         "",
         {otherFocus},
         false,
         false,
         true,
         false,
         std::nullopt},
        {"space or return on the focused control opens it",
         "",
         {otherFocus, spaceOrReturn},
         true,
         true,
         false,
         true,
         opening},
        {"space or return without focus on the control is not taken",
         "",
         {spaceOrReturn},
         false,
         false,
         false,
         false,
         std::nullopt},
        {"escape in the empty field folds it, focus on the control",
         "",
         {tabOnto, controlBlur, inputFocus, escape},
         false,
         false,
         true,
         true,
         folding},
        {"the text input losing focus after escape keeps the folding",
         "",
         {tabOnto, controlBlur, inputFocus, escape, inputBlur},
         false,
         false,
         true,
         true,
         folding},
        {"space after escape opens it again",
         "",
         {tabOnto, controlBlur, inputFocus, escape, inputBlur, spaceOrReturn},
         true,
         true,
         false,
         true,
         opening},
        {"escape with text clears it and keeps the field open with the focus",
         "",
         {tabOnto, controlBlur, inputFocus, type, escape},
         true,
         true,
         false,
         true,
         std::nullopt},
        {"a second escape folds the cleared field",
         "",
         {tabOnto, controlBlur, inputFocus, type, escape, escape},
         false,
         false,
         true,
         true,
         folding},
        {"escape after the text is deleted folds it",
         "",
         {tabOnto, controlBlur, inputFocus, type, clear, escape},
         false,
         false,
         true,
         true,
         folding},
        {"focus on a control that shows text goes to the text input",
         "logs",
         {otherFocus},
         true,
         false,
         false,
         true,
         std::nullopt},
        {"the control leaving focus drops its light",
         "",
         {otherFocus, controlBlur},
         false,
         false,
         false,
         true,
         std::nullopt},
    };
    for (const SearchFieldKeyCase& c : cases) {
        // Each case gets a fresh field, so no focus or animation carries over from the one before.
        ManagerSearchFieldState field(c.text);
        bool taken = true;
        for (SearchFieldStep step : c.steps) {
            // Reset at every step so that only the last one counts. Steps whose call returns
            // nothing, such as a blur or typing, therefore end as taken.
            taken = true;
            switch (step) {
                case tabOnto:
                    // The argument separates Tab from other ways of gaining focus: true opens the
                    // folded field, false only lights the control.
                    taken = field.controlFocusIn(true);
                    break;
                case otherFocus:
                    taken = field.controlFocusIn(false);
                    break;
                case controlBlur:
                    field.controlFocusOut();
                    break;
                case inputFocus:
                    field.focusChanged(true);
                    break;
                case inputBlur:
                    field.focusChanged(false);
                    break;
                case spaceOrReturn:
                    // Depends on earlier steps: the key is taken when the folded control holds the
                    // focus, and refused when no focus came first.
                    taken = field.activateKey();
                    break;
                case escape:
                    taken = field.escape();
                    break;
                case type:
                    field.setText("log");
                    break;
                case clear:
                    field.setText("");
                    break;
            }
        }
        EXPECT_EQ(field.isActive(), c.active) << c.name;
        EXPECT_EQ(field.isFocused(), c.focused) << c.name;
        EXPECT_EQ(field.isControlFocused(), c.controlFocused) << c.name;
        EXPECT_EQ(taken, c.taken) << c.name;
        // Folded, the control is the one Tab stop; open, the text input is.
        EXPECT_EQ(field.isTabStop(), !c.active) << c.name;
        // An open field is lit whether or not it has the focus; a folded one only while the
        // control has it.
        EXPECT_EQ(field.isLit(), c.active || c.controlFocused) << c.name;
        // An event that was not taken leaves the animation unchecked, so the empty value in those
        // rows claims nothing.
        if (c.taken) {
            EXPECT_EQ(field.lastAnimation(), c.animation) << c.name;
        }
    }
}

TEST(ManagerMenuLabel, JoinsTitleAndValueAndSizesItsChevron) {
    EXPECT_EQ(managerMenuLabelText("Sort:", "Name"), "Sort: Name");
    // An empty part also drops the joining space, so neither a trailing nor a leading blank
    // remains.
    EXPECT_EQ(managerMenuLabelText("Sort:", ""), "Sort:");
    EXPECT_EQ(managerMenuLabelText("", "Name"), "Name");
    // The results fit three quarters of the argument for 12 and 16, giving 9 and 12. For 11 that
    // would be 8.25, yet 9 is expected.
    EXPECT_EQ(managerMenuChevronSize(12), 9);
    EXPECT_EQ(managerMenuChevronSize(11), 9);
    EXPECT_EQ(managerMenuChevronSize(16), 12);

    ManagerMenuLabelState label;
    label.isHovering = true;
    EXPECT_TRUE(label.isActive());
    // Once set, the override decides alone: false wins although the pointer is still hovering.
    label.isActiveOverride = false;
    EXPECT_FALSE(label.isActive());
}

// Has no subtitle method at all, so the row functions must accept such a type and leave the
// subtitle unset.
struct TitledCategory {
    std::string name;
    std::string title() const { return name; }
    bool operator==(const TitledCategory&) const = default;
};
// Offers a subtitle, which must reach the row as text: a count of 3 becomes "3".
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
    // The selection is a separate object with the same name, so the match goes by equality and not
    // by identity. A category that is not in the list gives -1 instead of a row.
    EXPECT_EQ(managerCategorySelectedRow(plain, TitledCategory{"Downloads"}), 1);
    EXPECT_EQ(managerCategorySelectedRow(plain, TitledCategory{"Large"}), -1);

    const std::vector<CountedCategory> counted{{"Caches", 3}};
    EXPECT_EQ(managerCategoryRows(counted)[0].subtitle, "3");
}

}  // namespace
}  // namespace brivane
