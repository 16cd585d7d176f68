/*
 * Checks how the state of a Smart Care run and of its modules decides the card grid: content
 * width, stage title, layout key, card sizes and centres, and each card's role, phase, path and
 * View Log. Most tests walk a table of rows and name the failing row by its state or label. Sizes
 * are worked out for a content width of 1040, which is the cap the first test establishes. Card
 * positions run 0 and 1 in the top row, 2 and 3 in the bottom row.
 */
#include <gtest/gtest.h>

#include "card_module_fixture.h"
#include "smartcare/viewmodel/smart_care_card_arrangement.h"

namespace brivane {
namespace {

using testing::CardModules;
using testing::CardModuleState;
using testing::summaryResult;
using P = SmartCareCardPhase;
using S = SmartCareState;

TEST(SmartCareArrangement, ContentWidthIsCappedAndNeverNegative) {
    // The content is the window's width less 96, held between 0 and 1040: 600 gives 504, 1136 just
    // reaches the cap, and 0 stays at 0 where the subtraction would give -96.
    EXPECT_DOUBLE_EQ(smartCareContentWidth(0), 0);
    EXPECT_DOUBLE_EQ(smartCareContentWidth(96), 0);
    EXPECT_DOUBLE_EQ(smartCareContentWidth(1136), 1040);
    EXPECT_DOUBLE_EQ(smartCareContentWidth(2000), 1040);
    EXPECT_DOUBLE_EQ(smartCareContentWidth(600), 504);
}

TEST(SmartCareArrangement, StageTitlesAndTheLayoutKey) {
    struct Row {
        S state;
        std::string title;
        std::string key;
    };
    // The key joins a module's id, or "preparing" when no module is active, to a flag that is true
    // for reviewing and done. Those two states share a key, and both use rows of equal height.
    const std::vector<Row> rows = {
        {S::idle(), "", "preparing-false"},
        {S::preparing(), "Preparing tasks...", "preparing-false"},
        {S::permissionRequired(), "", "preparing-false"},
        {S::scanning("junk"), "", "junk-false"},
        {S::cleaning("apps"), "Running tasks...", "apps-false"},
        {S::reviewing(), "Tasks are ready. Here's what we found:", "preparing-true"},
        {S::done(), "Nice work. Your Mac is in good shape.", "preparing-true"},
        {S::error("boom"), "", "preparing-false"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(stageTitle(row.state), row.title) << describe(row.state);
        EXPECT_EQ(cardLayoutKey(row.state), row.key) << describe(row.state);
    }
}

TEST(SmartCareArrangement, GeometryAtTheColumnCap) {
    // Of 1040, 56 goes to margins, leaving 984. The side card takes a quarter, 246; the wide one
    // the rest after a gap of 20, 718; two equal cards get (984 - 20) / 2 = 482 each. The height
    // is 310 + 12 + 155 = 477.
    const auto g = cardGridGeometry(1040, S::idle());
    EXPECT_DOUBLE_EQ(g.usableWidth, 984);
    EXPECT_DOUBLE_EQ(g.sideWidth, 246);
    EXPECT_DOUBLE_EQ(g.restWidth, 718);
    EXPECT_DOUBLE_EQ(g.halfWidth, 482);
    EXPECT_DOUBLE_EQ(g.gridHeight(), 477);
    EXPECT_EQ(g.centres[0], (CardPoint{359, 155}));
    // A centre is the card's offset plus half its size: the second card starts after 718 and the
    // gap of 20, then adds half of 246. The lower row's y is likewise 310 + 12 + 155 / 2 = 399.5.
    EXPECT_EQ(g.centres[1], (CardPoint{718 + 20 + 123, 155}));
    EXPECT_EQ(g.centres[2], (CardPoint{241, 310 + 12 + 77.5}));
    EXPECT_EQ(g.centres[3], (CardPoint{482 + 20 + 241, 310 + 12 + 77.5}));
    const auto review = cardGridGeometry(1040, S::reviewing());
    EXPECT_DOUBLE_EQ(review.topRowHeight, 220);
    EXPECT_DOUBLE_EQ(review.bottomRowHeight, 220);
}

TEST(SmartCareArrangement, WidthsAndRowHeightsFollowTheActiveModule) {
    const double R = 718, Sd = 246, H = 482;
    struct Row {
        S state;
        std::array<double, 4> widths;
        double top;
        double bottom;
    };
    // The active module's card is wide and its row 310 high, its neighbour narrows to the side
    // width, and the other row splits evenly at 155. Idle is laid out as if junk were active. An
    // id outside the four falls to the bottom row, with the third card wide.
    const std::vector<Row> rows = {
        {S::idle(), {R, Sd, H, H}, 310, 155},
        {S::scanning("junk"), {R, Sd, H, H}, 310, 155},
        {S::cleaning("performance"), {Sd, R, H, H}, 310, 155},
        {S::scanning("apps"), {H, H, R, Sd}, 155, 310},
        {S::cleaning("clutter"), {H, H, Sd, R}, 155, 310},
        {S::scanning("other"), {H, H, R, Sd}, 155, 310},
        {S::done(), {R, Sd, H, H}, 220, 220},
    };
    for (const auto& row : rows) {
        const auto g = cardGridGeometry(1040, row.state);
        EXPECT_EQ(g.widths, row.widths) << describe(row.state);
        EXPECT_DOUBLE_EQ(g.topRowHeight, row.top) << describe(row.state);
        EXPECT_DOUBLE_EQ(g.bottomRowHeight, row.bottom) << describe(row.state);
        // Whichever card is wide, both rows fill the usable width exactly: 718 + 20 + 246 and 482
        // + 20 + 482 are both 984.
        EXPECT_DOUBLE_EQ(g.widths[0] + 20 + g.widths[1], g.usableWidth);
        EXPECT_DOUBLE_EQ(g.widths[2] + 20 + g.widths[3], g.usableWidth);
    }
}

TEST(SmartCareArrangement, ANarrowGridCollapsesTheRestWidth) {
    // w = 229: S stays 210, R would be -1.
    const auto g = cardGridGeometry(229 + 56, S::idle());
    // A quarter of 229 is only 57.25, so the side card's minimum of 210 applies and the negative
    // remainder is held at 0.
    EXPECT_DOUBLE_EQ(g.sideWidth, 210);
    EXPECT_DOUBLE_EQ(g.restWidth, 0);
    // With no width at all, the margin of 56 and the gap of 20 would each push a size below zero;
    // all three stay at 0.
    const auto zero = cardGridGeometry(0, S::idle());
    EXPECT_DOUBLE_EQ(zero.usableWidth, 0);
    EXPECT_DOUBLE_EQ(zero.restWidth, 0);
    EXPECT_DOUBLE_EQ(zero.halfWidth, 0);
}

TEST(SmartCareArrangement, RolesByPositionAndActiveModule) {
    const std::vector<std::string> ids = {"junk", "performance", "apps", "clutter"};
    struct Row {
        S state;
        std::string roles;  // h, c, w per position
    };
    // The active card reads h, its row neighbour c and the other row w. An unknown id leaves all
    // four at w, although the geometry still widens a card for it.
    const std::vector<Row> rows = {
        {S::idle(), "wwww"},
        {S::reviewing(), "wwww"},
        {S::scanning("junk"), "hcww"},
        {S::scanning("performance"), "chww"},
        {S::cleaning("apps"), "wwhc"},
        {S::cleaning("clutter"), "wwch"},
        {S::scanning("other"), "wwww"},
    };
    for (const auto& row : rows) {
        std::string roles;
        for (int p = 0; p < 4; ++p) {
            // Only the first letter of each role's description is kept, so the descriptions must
            // go on starting with different letters.
            roles += describe(cardRole(p, ids[p], row.state))[0];
        }
        EXPECT_EQ(roles, row.roles) << describe(row.state);
    }
}

TEST(SmartCareArrangement, EveryCardPhaseRow) {
    CardModules modules;
    const auto withResult = summaryResult("1 GB");
    // The one module here with both a result and completed cleaning progress, which is what makes
    // its card read completed while another module is being cleaned.
    CardModuleState cleaned{ModuleStatus::finished("a\nb"), withResult};
    cleaned.progress = CleaningProgress::completed();
    struct Row {
        std::string name;
        S state;
        std::string id;
        CardModuleState module;
        P phase;
    };
    // The run's state outweighs the module's status in places: in done, a module with an error
    // still reads done, while a skipped one stays skipped. A finished module is review, pending or
    // completed depending on whether the run is reviewing, preparing or scanning.
    const std::vector<Row> rows = {
        {"done skipped", S::done(), "junk", {ModuleStatus::skipped()}, P::skipped},
        {"done", S::done(), "junk", {ModuleStatus::error("x")}, P::done},
        {"cleaning skipped with result",
         S::cleaning("junk"),
         "clutter",
         {ModuleStatus::skipped(), withResult},
         P::skipped},
        {"cleaning skipped without result is cleaning",
         S::cleaning("clutter"),
         "clutter",
         {ModuleStatus::skipped()},
         P::cleaning},
        {"cleaning the module",
         S::cleaning("junk"),
         "junk",
         {ModuleStatus::finished("a")},
         P::cleaning},
        {"cleaning, completed", S::cleaning("apps"), "junk", cleaned, P::completed},
        {"cleaning, waiting",
         S::cleaning("junk"),
         "apps",
         {ModuleStatus::finished("a")},
         P::pending},
        {"reviewing skipped", S::reviewing(), "apps", {ModuleStatus::skipped()}, P::skipped},
        {"reviewing", S::reviewing(), "apps", {ModuleStatus::finished("a")}, P::review},
        {"scanning the module",
         S::scanning("apps"),
         "apps",
         {ModuleStatus::scanning("/a")},
         P::active},
        {"preparing", S::preparing(), "apps", {ModuleStatus::finished("a")}, P::pending},
        {"scanning, finished",
         S::scanning("apps"),
         "junk",
         {ModuleStatus::finished("a")},
         P::completed},
        {"idle, error", S::idle(), "junk", {ModuleStatus::error("x")}, P::failed},
        {"error state, skipped", S::error("m"), "junk", {ModuleStatus::skipped()}, P::stopped},
        {"permission, pending", S::permissionRequired(), "junk", {}, P::dimmed},
        {"scanning, another scanning",
         S::scanning("apps"),
         "junk",
         {ModuleStatus::scanning("/")},
         P::dimmed},
    };
    for (const auto& row : rows) {
        auto module = modules.make(row.id, row.module);
        // Phases are compared through their descriptions, so a failure prints words.
        EXPECT_EQ(describe(cardPhase(*module, row.state)), describe(row.phase)) << row.name;
    }
}

TEST(SmartCareArrangement, DisplayPathSkipsPlaceholdersAndEmptyPaths) {
    CardModules modules;
    struct Row {
        ModuleStatus status;
        std::string shown;
    };
    // The placeholder is recognised with spaces and line breaks around it, but a real path is
    // shown untrimmed. An empty path, or a status other than scanning, gives the fallback.
    const std::vector<Row> rows = {
        {ModuleStatus::scanning("  /Users/a/Caches \n"), "  /Users/a/Caches \n"},
        {ModuleStatus::scanning("Scanning..."), "Library/Logs"},
        {ModuleStatus::scanning(" Scanning...\n"), "Library/Logs"},
        {ModuleStatus::scanning(""), "Library/Logs"},
        {ModuleStatus::finished("/x"), "Library/Logs"},
    };
    for (const auto& row : rows) {
        auto module = modules.make("junk", {row.status});
        EXPECT_EQ(cardDisplayPath(*module, "Library/Logs"), row.shown) << describe(row.status);
    }
}

TEST(SmartCareArrangement, ViewLogOnlyInDoneWithAnEntry) {
    CardModules modules;
    auto junk = modules.make("junk");
    auto clutter = modules.make("clutter");
    const std::vector<AnyScannerModulePtr> all = {junk, clutter};
    // Done alone is not enough: neither module has a log entry yet.
    EXPECT_FALSE(showsViewLog(S::done(), all));
    CardModuleState cleaned{ModuleStatus::finished("a")};
    cleaned.log = {testing::logEntry("one")};
    // The list refers to this same module, so the entry set here is seen through it without
    // rebuilding the list.
    modules.set(*clutter, cleaned);
    EXPECT_TRUE(hasCleaningLogEntries(all));
    EXPECT_TRUE(showsViewLog(S::done(), all));
    // The log entry is still there, so these two refusals come from the run's state alone.
    EXPECT_FALSE(showsViewLog(S::reviewing(), all));
    EXPECT_FALSE(showsViewLog(S::cleaning("junk"), all));
}

}  // namespace
}  // namespace brivane
