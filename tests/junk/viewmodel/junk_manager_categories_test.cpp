/*
 * Checks how the manager sorts one scan tree into its categories, and how opening, focusing and
 * closing it move the screen state. The fixture gives a view model hand-built trees through
 * adoptScanResult; the tests then read the listed nodes, counts and sizes back for each category.
 * No files are touched, because the sizes come from the nodes themselves.
 */
#include <gtest/gtest.h>

#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk_test_support.h"

namespace brivane {
namespace {

using testing::emptyFolder;
using testing::junkGroup;
using testing::junkLeaf;
using Category = JunkCleanupManagerCategory;

class JunkManagerTest : public ::testing::Test {
  protected:
    // Declared before model_, whose initialiser passes it to quietServices.
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<JunkCleanupViewModel> model_ =
        JunkCleanupViewModel::create(testing::quietServices(scheduler_));

    // System Junk holds caches, the Xcode group, a second Xcode-named group, the
    // universal binaries and a lower-case "xcode" folder; Trash two files; Mail
    // Attachments a root without a child list.
    void adoptFixture() {
        // The name carries spaces and a line break on purpose: the category must still be found,
        // so matching cannot rely on the exact string.
        auto systemJunk = junkGroup(
            "  System Junk\n",
            {
                junkGroup("Caches", {junkLeaf("a", 100, true), junkLeaf("b", 50, false)}),
                junkGroup("Xcode Derived Data", {junkLeaf("dd", 1000, true)}),
                junkGroup("Xcode Archives", {junkLeaf("ar", 7, true)}),
                junkGroup("Universal Binaries (2)",
                          {junkLeaf("bin", 30, false, std::nullopt, "Universal Binaries")}),
                junkGroup("old xcode stuff", {emptyFolder("empty", 4096, true)}),
            });
        // The trash root has a non-English name and still has to map to the trash category.
        auto trash =
            junkGroup("\u5E9F\u7EB8\u7BD3", {junkLeaf("t1", 5, true), junkLeaf("t2", 6, false)});
        auto mail = makeScanNode({.name = "mail attachments"});
        model_->adoptScanResult(testing::resultWith({systemJunk, trash, mail}));
    }
};

TEST_F(JunkManagerTest, WithoutFindingsEveryCategoryIsEmptyAndAllCategoriesLandOnSystemJunk) {
    for (const auto category : allJunkCleanupManagerCategories()) {
        EXPECT_TRUE(model_->rootNodes(category).empty());
        EXPECT_EQ(model_->itemCount(category), 0);
        EXPECT_EQ(model_->categoryTotalSize(category), 0);
    }
    // Even with nothing to show, the manager needs a category to land on, so it falls back to
    // System Junk and does not stay without one.
    model_->openManagerForAllCategories();
    EXPECT_EQ(model_->managerCategory(), Category::systemJunk);
    EXPECT_TRUE(model_->managerShowsAllCategories());
}

TEST_F(JunkManagerTest, CategoriesMapOntoTheTreeWithCountsAndSizes) {
    adoptFixture();
    struct Row {
        Category category;
        std::vector<std::string> listed;
        int items;
        int selected;
        std::int64_t total;
        std::int64_t selectedSize;
    };
    const std::vector<Row> rows = {
        // The second Xcode group is counted nowhere; the lower-case one stays here, and
        // its selected empty folder shows its real size.
        {Category::systemJunk, {"Caches", "old xcode stuff"}, 3, 2, 4246, 4196},
        {Category::mailAttachments, {}, 0, 0, 0, 0},
        {Category::trashBins, {"t1", "t2"}, 2, 1, 11, 5},
        {Category::universalBinaries, {"Universal Binaries (2)"}, 1, 0, 30, 0},
        {Category::xcodeJunk, {"dd"}, 1, 1, 1000, 1000},
    };
    // The sums come from the table, 5287 in total and 5201 selected. The 7 bytes of the second
    // Xcode group are in neither, so the model's overall figures must leave them out as well.
    std::int64_t total = 0;
    std::int64_t selected = 0;
    for (const auto& row : rows) {
        std::vector<std::string> listed;
        for (const auto& node : model_->rootNodes(row.category))
            listed.push_back(node->name());
        EXPECT_EQ(listed, row.listed) << title(row.category);
        EXPECT_EQ(model_->itemCount(row.category), row.items) << title(row.category);
        EXPECT_EQ(model_->selectedItemCount(row.category), row.selected) << title(row.category);
        EXPECT_EQ(model_->categoryTotalSize(row.category), row.total) << title(row.category);
        EXPECT_EQ(model_->categorySelectedSize(row.category), row.selectedSize)
            << title(row.category);
        total += row.total;
        selected += row.selectedSize;
    }
    EXPECT_EQ(model_->totalSizeAllCategories(), total);
    EXPECT_EQ(model_->selectedSizeAllCategories(), selected);
    // The category keeps the name that the scan gave its root node and does not replace it with a
    // title of its own.
    EXPECT_EQ(model_->categoryRootNode(Category::trashBins)->name(), "\u5E9F\u7EB8\u7BD3");
}

TEST_F(JunkManagerTest, AnXcodeChildWithoutAChildListIsListedAsItselfAndAnEmptyListAsNothing) {
    // Without a child list the node is itself the finding, so it is listed and counted as one
    // item.
    auto absent = makeScanNode({.name = "Xcode Caches", .path = "/x", .size = 9});
    model_->adoptScanResult(testing::resultWith({junkGroup("System Junk", {absent})}));
    ASSERT_EQ(model_->rootNodes(Category::xcodeJunk).size(), 1u);
    EXPECT_EQ(model_->itemCount(Category::xcodeJunk), 1);

    // An empty child list means a group with no findings, so nothing is listed. The group must not
    // fall back into System Junk either, whose count stays at zero.
    auto empty = makeScanNode({.name = "Xcode Caches", .children = ScanNodeList{}});
    model_->adoptScanResult(testing::resultWith({junkGroup("System Junk", {empty})}));
    EXPECT_TRUE(model_->rootNodes(Category::xcodeJunk).empty());
    EXPECT_EQ(model_->itemCount(Category::systemJunk), 0);
}

TEST_F(JunkManagerTest, OpeningFocusingAndClosing) {
    // The only group under System Junk is an Xcode one, so opening the manager for all categories
    // has to pass over System Junk and land on Xcode.
    auto xcode = junkGroup("Xcode", {junkLeaf("dd", 1, true)});
    model_->adoptScanResult(testing::resultWith({junkGroup("System Junk", {xcode})}));
    model_->openManagerForAllCategories();
    EXPECT_EQ(model_->managerCategory(), Category::xcodeJunk);
    EXPECT_TRUE(model_->managerShowsAllCategories());
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::detail);
    EXPECT_TRUE(model_->hasActiveSession());
    EXPECT_FALSE(model_->showsHeroButton());

    // Focusing changes the category but keeps the all-categories view, in contrast to openManager
    // below, which narrows the view to one category.
    model_->focusManager(Category::trashBins);
    EXPECT_EQ(model_->managerCategory(), Category::trashBins);
    EXPECT_TRUE(model_->managerShowsAllCategories());
    // Closing clears the category only. The all-categories flag survives until the next opening
    // sets it anew.
    model_->closeManager();
    EXPECT_FALSE(model_->managerCategory());
    EXPECT_TRUE(model_->managerShowsAllCategories());
    model_->openManager(Category::systemJunk);
    EXPECT_FALSE(model_->managerShowsAllCategories());
    // Asserted first because the next line dereferences the value, which would be invalid if no
    // animation had been recorded.
    ASSERT_TRUE(model_->lastAnimation());
    EXPECT_EQ(*model_->lastAnimation(), Animation::easeInOut(0.3));
}

}  // namespace
}  // namespace brivane
