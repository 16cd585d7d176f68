/*
 * Drives a view model through its task lists: which items are visible, how search and sort order
 * them, what can be selected, and how the table rows follow. Tests fill a report, call create()
 * and hand the report to presentReview with a set of selected ids, then read the lists back. The
 * lists are cached, so a change on disk shows only after a step that makes them again, such as
 * openDetail. Selection lives in one set of ids shared by the categories, while counts and menu
 * values look at the tasks of one category.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/text/text.h"
#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Category = PerformanceDetailCategory;
using Direction = PerformanceSortDirection;

class PerformanceTaskLists : public ViewModelFixture {
  protected:
    // Joins title and subtitle with a colon, so tasks with equal titles can be told apart in an
    // expected list: "Same" with subtitle "A" reads "Same:A", and a task without a subtitle is its
    // bare title.
    std::vector<std::string> titles(const std::vector<PerformanceTask>& tasks) {
        std::vector<std::string> out;
        for (const auto& task : tasks)
            out.push_back(task.title() + (task.subtitle().empty() ? "" : ":" + task.subtitle()));
        return out;
    }
};

TEST_F(PerformanceTaskLists, LoginAndBackgroundItemsShowWhileTheirFileExists) {
    int checks = 0;
    // The original function is copied before the member is overwritten. The wrapper calls the
    // copy; calling services.fileExists from inside it would call the wrapper itself without end.
    const auto exists = services.fileExists;
    services.fileExists = [&checks, exists](const std::string& path) {
        ++checks;
        return exists(path);
    };
    const std::string present = dir.write("LaunchAgents/a.plist", "x");
    const std::string gone = dir.write("LaunchAgents/b.plist", "x");
    PerformanceOptimizationReport report;
    // This path does not exist, yet the task stays visible and adds nothing to the number of
    // checks: the file test applies to login and background items, not to maintenance.
    report.maintenanceTasks = {makeTask({.title = "M", .targetPath = "/nowhere"})};
    report.backgroundItems = {
        makeTask(
            {.kind = PerformanceTaskKind::backgroundItem, .title = "A", .targetPath = present}),
        makeTask({.kind = PerformanceTaskKind::backgroundItem, .title = "B", .targetPath = gone}),
    };
    report.quickActions = {makeTask({.kind = PerformanceTaskKind::releaseRAM})};
    create();
    // Two ids go in: item B, which is in the category on view, and the RAM action, which sits in
    // the report's quickActions. That is why the set holds 2 while the background category counts
    // 1.
    viewModel->presentReview(report, Category::backgroundItems,
                             {report.backgroundItems[1].id(), report.quickActions[0].id()});
    EXPECT_EQ(viewModel->visibleTasks(Category::maintenance).size(), 1u);
    EXPECT_EQ(viewModel->visibleTasks(Category::backgroundItems).size(), 2u);
    EXPECT_EQ(viewModel->selectedTasks(Category::backgroundItems).size(), 1u);
    EXPECT_EQ(viewModel->selectedTaskCount(Category::backgroundItems), 1);
    // The disk is asked once per item and report, however often the list is read.
    EXPECT_EQ(checks, 2);

    // Deleting the file alone changes nothing, because the list made for this report is kept.
    // Opening the category is what asks the disk again and drops B.
    std::filesystem::remove(gone);
    EXPECT_EQ(viewModel->visibleTasks(Category::backgroundItems).size(), 2u);
    viewModel->openDetail(Category::backgroundItems);
    EXPECT_EQ(titles(viewModel->visibleTasks(Category::backgroundItems)),
              std::vector<std::string>{"A"});
    // The selected tasks are taken from the visible ones, so B stops counting as soon as it is
    // hidden, and a run could not pick it up from this list.
    EXPECT_TRUE(viewModel->selectedTasks(Category::backgroundItems).empty());
    EXPECT_EQ(viewModel->selectedTaskCount(Category::backgroundItems), 0);
    // The id stays in the set; the RAM action belongs to no category.
    EXPECT_EQ(viewModel->selectedTaskIDs().size(), 2u);
    EXPECT_TRUE(viewModel->selectedTasks(Category::maintenance).empty());
    EXPECT_EQ(viewModel->selectedTaskCount(Category::maintenance), 0);
}

TEST_F(PerformanceTaskLists, OnlySelectableTasksToggleAndBulkSelectionKeepsOtherCategories) {
    PerformanceOptimizationReport report;
    const auto available = makeTask({.title = "ok"});
    // Blocked, but its id is handed to presentReview as already selected. It pins down that a task
    // which cannot be toggled keeps the state it came with, whether that is on or off.
    const auto preselectedBlocked = makeTask({.title = "blocked",
                                              .decision = PerformanceSafetyDecision::blocked("no"),
                                              .selected = true});
    report.maintenanceTasks = {available, preselectedBlocked};
    // One task for each availability that forbids selection. None of their ids is in the starting
    // set, so they show that toggling and selecting all cannot add such a task.
    for (auto availability :
         {PerformanceTaskAvailability::blocked("b"), PerformanceTaskAvailability::unavailable("u"),
          PerformanceTaskAvailability::alreadyOptimized("a"),
          PerformanceTaskAvailability::scanTimedOut("t")})
        report.maintenanceTasks.push_back(makeTask({.title = "n/a", .availability = availability}));
    // The folder has to exist: a login item whose target is missing is hidden and would not be
    // counted below.
    const std::string app = dir.mkdir("Z.app");
    const auto login =
        makeTask({.kind = PerformanceTaskKind::loginItem, .title = "Z", .targetPath = app});
    report.loginItems = {login};
    create();
    viewModel->presentReview(report, Category::maintenance, {preselectedBlocked.id(), login.id()});

    // Starts at 1 to skip the selectable task at index 0. The set begins with two ids, and its
    // size must hold at 2 after each toggle: the blocked task is not removed and the four
    // unavailable ones are not added.
    for (std::size_t i = 1; i < report.maintenanceTasks.size(); ++i) {
        viewModel->toggleTaskSelection(report.maintenanceTasks[i]);
        EXPECT_EQ(viewModel->selectedTaskIDs().size(), 2u) << i;
    }
    viewModel->toggleTaskSelection(available);
    EXPECT_TRUE(viewModel->selectedTaskIDs().contains(available.id()));
    viewModel->toggleTaskSelection(available);
    EXPECT_FALSE(viewModel->selectedTaskIDs().contains(available.id()));

    // Selecting all adds just the one selectable task to the two ids already there. Replacing the
    // whole set with the category's tasks would lose the login item.
    viewModel->setAllTasksSelected(Category::maintenance, true);
    EXPECT_EQ(viewModel->selectedTaskIDs(),
              (std::set<platform::Uuid>{available.id(), preselectedBlocked.id(), login.id()}));
    EXPECT_EQ(viewModel->selectedTaskCount(Category::maintenance), 2);
    EXPECT_EQ(viewModel->selectedTaskCount(Category::loginItems), 1);
    viewModel->setAllTasksSelected(Category::maintenance, false);
    // The blocked task keeps the scan's default; the login item is untouched.
    EXPECT_EQ(viewModel->selectedTaskIDs(),
              (std::set<platform::Uuid>{preselectedBlocked.id(), login.id()}));
    EXPECT_EQ(viewModel->selectedTaskCount(Category::maintenance), 1);
}

TEST_F(PerformanceTaskLists, SearchAndFinderOrderWithStableTies) {
    PerformanceOptimizationReport report;
    // Report order matters for the three "same" titles: they compare equal without regard to case,
    // so A, B, C can only come from their order here. One task matches "item" by its subtitle
    // alone and one by its path alone.
    report.maintenanceTasks = {
        makeTask({.title = "Item 10"}),
        makeTask({.title = "Same", .subtitle = "A"}),
        makeTask({.title = "Item 2"}),
        makeTask({.title = "same", .subtitle = "B"}),
        makeTask({.title = "Item2"}),
        makeTask({.title = "Same", .subtitle = "C"}),
        makeTask({.title = "Other", .subtitle = "mentions item 7"}),
        makeTask({.title = "Path", .targetPath = "/x/ITEM 9"}),
    };
    create();
    viewModel->presentReview(report, Category::maintenance, {});
    struct Case {
        std::string search;
        Direction direction;
        std::vector<std::string> shown;
    };
    // A search that holds more than white space is not trimmed: "Item " with its space leaves out
    // "Item2". A blank search shows the whole list. Numbers compare by value, so "Item 2" comes
    // before "Item 10". Descending is the exact reverse of ascending, ties included, which gives
    // C, B, A for the equal titles.
    const Case cases[] = {
        {"Item 1", Direction::ascending, {"Item 10"}},
        {"Item ", Direction::ascending, {"Item 2", "Item 10", "Other:mentions item 7", "Path"}},
        {"Item ", Direction::descending, {"Path", "Other:mentions item 7", "Item 10", "Item 2"}},
        {"sAmE", Direction::ascending, {"Same:A", "same:B", "Same:C"}},
        {"same", Direction::descending, {"Same:C", "same:B", "Same:A"}},
        {"  \n",
         Direction::ascending,
         {"Item 2", "Item 10", "Item2", "Other:mentions item 7", "Path", "Same:A", "same:B",
          "Same:C"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(viewModel->displayTasks(Category::maintenance, c.search, c.direction)),
                  c.shown)
            << "[" << c.search << "]";
}

TEST_F(PerformanceTaskLists, SelectValueComparesTheSelectedRowsShown) {
    PerformanceOptimizationReport report;
    for (const char* title : {"alpha 1", "alpha 2", "alpha 3", "beta 1", "beta 2", "beta 3"})
        report.maintenanceTasks.push_back(makeTask({.title = title}));
    create();
    std::set<platform::Uuid> betas;
    // Indices 3 to 5 are the three beta titles, so half of the six tasks are selected.
    for (int i = 3; i < 6; ++i)
        betas.insert(report.maintenanceTasks[i].id());
    viewModel->presentReview(report, Category::maintenance, betas);
    // Three selected tasks, none of them shown: not "All".
    EXPECT_EQ(viewModel->selectionMenuValue(Category::maintenance, "alpha", Direction::ascending),
              "None");
    // The value weighs selected rows against rows shown. With "beta" that is 3 of 3, so "All";
    // with an empty search it is 3 of 6, so "Manual".
    EXPECT_EQ(viewModel->selectionMenuValue(Category::maintenance, "beta", Direction::ascending),
              "All");
    EXPECT_EQ(viewModel->selectionMenuValue(Category::maintenance, "", Direction::ascending),
              "Manual");
}

TEST_F(PerformanceTaskLists, TheRowModelFollowsTheListAndTheSelection) {
    PerformanceOptimizationReport report;
    report.maintenanceTasks = {
        makeTask({.title = "b"}), makeTask({.title = "a"}),
        makeTask({.title = "c", .decision = PerformanceSafetyDecision::blocked("x")})};
    create();
    viewModel->presentReview(report, Category::maintenance, {});
    // The reference is taken once and read after each showDetailRows call, so the view model must
    // refill this same row model and not put another in its place.
    auto& rows = viewModel->detailRows();
    rows.enableAudit();
    viewModel->showDetailRows(Category::maintenance, "", Direction::ascending);
    EXPECT_EQ(rows.checkConsistency(), "");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.cell(rows.idAt(0), 0).text, "a");
    // The blocked task sorts last, at row 2, and its cell offers no check box to tick.
    EXPECT_FALSE(rows.cell(rows.idAt(2), 0).checkable);
    const auto firstID = rows.idAt(0);
    int changes = 0;
    // Connected after the first fill, so the counter sees only what the toggle and the second
    // showDetailRows cause.
    auto connection = rows.rowsChanged.connect([&](const platform::RowRange&) { ++changes; });
    // Report index 1 is "a", which sorting puts at row 0. The toggle must reach that row by the
    // task's identity, not by its position in the report.
    viewModel->toggleTaskSelection(report.maintenanceTasks[1]);
    viewModel->showDetailRows(Category::maintenance, "", Direction::ascending);
    EXPECT_EQ(rows.checkConsistency(), "");
    EXPECT_EQ(rows.idAt(0), firstID);
    // Toggling and then showing the same list again adds up to one change. Without a check for
    // equal content the second call would announce the row a second time.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rows.cell(rows.idAt(0), 0).check, platform::RowCheckState::checked);
    viewModel->showDetailRows(Category::maintenance, "b", Direction::ascending);
    EXPECT_EQ(rows.checkConsistency(), "");
    EXPECT_EQ(rows.size(), 1);
}

// The rows point into the list of visible tasks, the report's own where every item shows:
// whenever that list is made again (a new report, a run that took items out, a category
// opened), the rows are filled again from the new one before anyone reads them.
TEST_F(PerformanceTaskLists, TheRowsAreMadeAgainWheneverTheirListIs) {
    const std::string one = dir.write("LaunchAgents/one.plist", "x");
    const std::string two = dir.write("LaunchAgents/two.plist", "x");
    const auto item = [](const char* title, const std::string& path) {
        return makeTask(
            {.kind = PerformanceTaskKind::loginItem, .title = title, .targetPath = path});
    };
    PerformanceOptimizationReport report;
    // Three items go in and two rows come out, as the third has no file. The titles are out of
    // order on purpose, to show that the rows are sorted and not just copied.
    report.loginItems = {item("Beta", two), item("Alpha", one), item("Gone", "/nowhere")};
    create();
    viewModel->presentReview(report, Category::loginItems, {});
    auto& rows = viewModel->detailRows();
    rows.enableAudit();
    // Reads titles through the task pointers held by the rows, so rows still pointing into a
    // discarded list would be caught here as wrong titles or an invalid read.
    const auto shown = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < rows.size(); ++i)
            out.push_back(rows.at(i).task->title());
        return out;
    };
    viewModel->showDetailRows(Category::loginItems, "", Direction::ascending);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Alpha", "Beta"}));
    // A new report: every item shows, so the rows point into the report's own list.
    PerformanceOptimizationReport next;
    next.loginItems = {item("Gamma", one), item("Delta", two)};
    // showDetailRows is not called after this: presenting a report must by itself refill the rows,
    // keeping the category, search and direction last shown.
    viewModel->presentReview(next, Category::loginItems, {});
    EXPECT_EQ(shown(), (std::vector<std::string>{"Delta", "Gamma"}));
    // Compares addresses, not contents. When no item is hidden the visible list is the report's
    // own vector, so nothing is copied.
    EXPECT_EQ(&viewModel->visibleTasks(Category::loginItems), &viewModel->report().loginItems);
    // A selection changes its row in place.
    int resets = 0;
    // Connected only now, so the resets made by the refills above are not counted. A reset on a
    // mere selection would rebuild the whole table for one check box.
    platform::ScopedConnection reset = rows.didReset.connect([&] { ++resets; });
    viewModel->toggleTaskSelection(*rows.at(0).task);
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(rows.at(0).selected);
    // One file goes and the category is opened again: the rows follow the list made anew.
    std::filesystem::remove(two);
    // The file removed belongs to Delta, so Gamma is left. The visible list can no longer be the
    // report's own vector, and the rows must move to the filtered one.
    viewModel->openDetail(Category::loginItems);
    EXPECT_EQ(shown(), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(rows.checkConsistency(), "");
}

// A long list's order is worked out on a worker when the report lands; the list is the
// same whether the worker got to it first or the list was asked for before it ran.
TEST_F(PerformanceTaskLists, ALongListIsOrderedAheadAndReadsTheSameEitherWay) {
    PerformanceOptimizationReport report;
    // Derived from the view model's own threshold, so the list stays long enough for ordering
    // ahead if that number changes.
    const int count =
        static_cast<int>(PerformanceOptimizationViewModel::kTitleOrderAheadMinimum) + 5;
    for (int i = 0; i < count; ++i) {
        // Scatters the numbers so the report does not arrive sorted. As 7919 is prime, i runs
        // through each number below count exactly once unless count is a multiple of 7919.
        const int n = (i * 7919) % count;
        // Multiples of three get a capital letter: "Task 0", "task 1", "task 2", "Task 3". An
        // order that minded case would split the list into two groups.
        report.maintenanceTasks.push_back(
            makeTask({.title = (n % 3 == 0 ? "Task " : "task ") + std::to_string(n)}));
    }
    std::vector<std::string> expected;
    for (const auto& task : report.maintenanceTasks)
        expected.push_back(task.title());
    // The expected order is worked out apart from the view model, with the same Finder key and a
    // stable sort, so equal keys would keep report order.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return platform::finderSortKey(a) < platform::finderSortKey(b);
    });
    // Each pass makes its view model anew, so the order worked out in the first pass cannot serve
    // the second.
    for (bool workerFirst : {true, false}) {
        create();
        viewModel->presentReview(report, Category::maintenance, {});
        if (workerFirst)
            scheduler->drain();
        viewModel->showDetailRows(Category::maintenance, "", Direction::ascending);
        const auto& rows = viewModel->detailRows();
        ASSERT_EQ(rows.size(), count) << workerFirst;
        std::vector<std::string> shown;
        for (int i = 0; i < rows.size(); ++i)
            shown.push_back(rows.at(i).task->title());
        EXPECT_EQ(shown, expected) << workerFirst;
        // The worker that comes late finds the work done and does nothing.
        scheduler->drain();
        // Read again after the late worker has run, to show that it did not disturb rows already
        // on display.
        EXPECT_EQ(rows.at(0).task->title(), expected.front());
    }
}

TEST_F(PerformanceTaskLists, OpenAndCloseDetailLeaveTheSelection) {
    PerformanceOptimizationReport report;
    report.maintenanceTasks = {makeTask({.title = "a"})};
    create();
    viewModel->presentReview(report, Category::maintenance, {report.maintenanceTasks[0].id()});
    // presentReview was given a category and so opens its detail; closing leads back to the review
    // screen. Opening another category afterwards must leave the selected maintenance id in the
    // set.
    viewModel->closeDetail();
    EXPECT_EQ(viewModel->screen(), PerformanceOptimizationScreen::review);
    viewModel->openDetail(Category::loginItems);
    EXPECT_EQ(viewModel->detailCategory(), Category::loginItems);
    EXPECT_EQ(viewModel->selectedTaskIDs().size(), 1u);
}

}  // namespace
}  // namespace brivane::viewmodel_test
