/*
 * Checks the words and opacity a card shows for a module in a given phase. Modules come from the
 * fixture with a chosen status and result, then go through the text functions together with a
 * phase that the test picks freely. The long tables matter most where several rules could apply,
 * because each such row fixes which one wins. The last two tests add the outcome of a clean, which
 * decides whether a failure or a dry run is named.
 */
#include <gtest/gtest.h>

#include "card_module_fixture.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane {
namespace {

using testing::CardModules;
using testing::CardModuleState;
using testing::summaryResult;
using P = SmartCareCardPhase;

TEST(SmartCareCardTexts, HeroTitleByModuleAndScanningOrCleaning) {
    struct Row {
        std::string id;
        P phase;
        std::string title;
    };
    // Ids are matched exactly, so "Junk" gets the general title, as an unknown id does. The apps
    // row in review shows that the scanning title is not tied to the active phase.
    const std::vector<Row> rows = {
        {"junk", P::active, "Finding junk files..."},
        {"junk", P::cleaning, "Cleaning junk files..."},
        {"performance", P::active, "Checking performance tasks..."},
        {"performance", P::cleaning, "Running your tasks..."},
        {"apps", P::review, "Analyzing applications..."},
        {"apps", P::cleaning, "Preparing update checklist..."},
        {"clutter", P::active, "Finding clutter files..."},
        {"clutter", P::cleaning, "Organizing..."},
        {"Junk", P::active, "Running tasks..."},
        {"other", P::cleaning, "Running tasks..."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(heroTitle(row.id, row.phase), row.title) << row.id << " " << describe(row.phase);
    }
}

TEST(SmartCareCardTexts, ShortStatusOfTheWaitingPhases) {
    EXPECT_EQ(shortStatus(P::pending), "Waiting...");
    EXPECT_EQ(shortStatus(P::stopped), "Stop");
    EXPECT_EQ(shortStatus(P::failed), "Needs Review");
    EXPECT_EQ(shortStatus(P::dimmed), "Pending...");
    // Review has no short status, and the empty string lets a caller tell that apart from a text
    // to show.
    EXPECT_EQ(shortStatus(P::review), "");
}

TEST(SmartCareCardTexts, ResultAndStatusLinesFollowTheFirstRuleThatApplies) {
    CardModules modules;
    // The phase is handed to the status line alone. The result line sees just the module, so rows
    // that differ only in phase keep the same result.
    struct Row {
        std::string name;
        std::string id;
        CardModuleState state;
        bool notRun = false;
        P phase = P::completed;
        std::string result;
        std::string status;
    };
    std::vector<Row> rows;
    // The summary is split at line breaks: the first line is the result, the second is the status,
    // and the third is dropped.
    rows.push_back({"three lines",
                    "junk",
                    {ModuleStatus::finished("1 GB\nCleanable\nthird")},
                    false,
                    P::completed,
                    "1 GB",
                    "Cleanable"});
    rows.push_back({"one line",
                    "junk",
                    {ModuleStatus::finished("1 GB")},
                    false,
                    P::completed,
                    "1 GB",
                    "No Action Needed"});
    // Same module as the row above, but the stopped phase replaces the fallback status with
    // "Stop".
    rows.push_back({"one line, stopped",
                    "junk",
                    {ModuleStatus::finished("1 GB")},
                    false,
                    P::stopped,
                    "1 GB",
                    "Stop"});
    // An empty summary from a finished scan stays empty. It does not turn into "No Results", which
    // stands for a module without a summary.
    rows.push_back({"empty summary",
                    "junk",
                    {ModuleStatus::finished("")},
                    false,
                    P::completed,
                    "",
                    "No Action Needed"});
    // On an error the result is a fixed text and the error's message moves to the status line. The
    // next row shows that an empty message falls back to "No Action Needed".
    rows.push_back({"scan error",
                    "junk",
                    {ModuleStatus::error("Disk gone")},
                    false,
                    P::failed,
                    "Scan Incomplete",
                    "Disk gone"});
    rows.push_back({"error without message",
                    "junk",
                    {ModuleStatus::error("")},
                    false,
                    P::failed,
                    "Scan Incomplete",
                    "No Action Needed"});
    {
        // Deselection outranks the summary's second line, so the status is "Skipped" where
        // "Cleanable" would otherwise stand.
        CardModuleState deselected{ModuleStatus::finished("1 GB\nCleanable")};
        deselected.selected = false;
        rows.push_back(
            {"deselected in review", "junk", deselected, false, P::review, "1 GB", "Skipped"});
    }
    // A skipped status carries no summary of its own here, so the result line comes from the first
    // summary line of the stored scan result.
    rows.push_back({"skipped with result",
                    "clutter",
                    {ModuleStatus::skipped(), summaryResult("3 files")},
                    false,
                    P::skipped,
                    "3 files",
                    "Skipped"});
    rows.push_back({"not run after cancel",
                    "clutter",
                    {ModuleStatus::skipped(), summaryResult("3 files")},
                    true,
                    P::skipped,
                    "3 files",
                    "Not Run"});
    {
        // Two rules apply at once: the module was skipped after a cancel and is also deselected in
        // review. The skip is tested first, so the text is "Not Run" and not "Skipped".
        CardModuleState skippedDeselected{ModuleStatus::skipped(), summaryResult("3 files")};
        skippedDeselected.selected = false;
        rows.push_back({"skip beats deselection", "clutter", skippedDeselected, true, P::review,
                        "3 files", "Not Run"});
    }
    // The stopped phase comes before the module's skipped status, otherwise this would read
    // "Skipped".
    rows.push_back({"skipped without result",
                    "apps",
                    {ModuleStatus::skipped()},
                    false,
                    P::stopped,
                    "No Results",
                    "Stop"});
    // From here on the modules have no result, and the result line is chosen by id. Apps,
    // performance and clutter have their own wording, while junk and unknown ids share "No
    // Results".
    rows.push_back(
        {"junk pending", "junk", {}, false, P::dimmed, "No Results", "No Action Needed"});
    rows.push_back({"apps pending",
                    "apps",
                    {},
                    false,
                    P::dimmed,
                    "Applications are up to date",
                    "No Action Needed"});
    // The path being scanned is not shown as a result; a module that is still scanning uses the
    // same kind of fallback as a pending one.
    rows.push_back({"performance scanning",
                    "performance",
                    {ModuleStatus::scanning("/x")},
                    false,
                    P::active,
                    "No tasks to run",
                    "No Action Needed"});
    rows.push_back({"clutter pending",
                    "clutter",
                    {},
                    false,
                    P::dimmed,
                    "No duplicate downloads",
                    "No Action Needed"});
    rows.push_back(
        {"other pending", "other", {}, false, P::dimmed, "No Results", "No Action Needed"});
    for (auto& row : rows) {
        auto module = modules.make(row.id, row.state);
        // The fixture's state does not include this flag, so it is set on the wrapper after the
        // module is made.
        module->setShowsNotRunAfterCancellation(row.notRun);
        EXPECT_EQ(resultLine(*module), row.result) << row.name;
        EXPECT_EQ(statusLine(*module, row.phase), row.status) << row.name;
    }
}

TEST(SmartCareCardTexts, OpacityPerPhase) {
    // Finished and failed cards are dimmed by their own amounts, and the three waiting phases
    // share 0.8.
    const std::vector<std::pair<P, double>> rows = {
        {P::active, 1.0},     {P::cleaning, 1.0}, {P::review, 1.0},  {P::done, 1.0},
        {P::completed, 0.92}, {P::failed, 0.82},  {P::skipped, 1.0}, {P::pending, 0.8},
        {P::stopped, 0.8},    {P::dimmed, 0.8},
    };
    for (const auto& [phase, opacity] : rows) {
        EXPECT_DOUBLE_EQ(cardOpacity(phase), opacity) << describe(phase);
    }
}

TEST(SmartCareCardTexts, AFailedCleanIsNamedAndASoundOneIsNot) {
    CardModules modules;
    auto module = modules.make("clutter", {ModuleStatus::finished("2 files\nMoved")});
    // Without any clean recorded there is nothing to have failed.
    EXPECT_FALSE(cleanFailed(*module));
    module->setLastClean(SmartCareCleanOutcome{false, 3, 0});
    EXPECT_FALSE(cleanFailed(*module));
    EXPECT_EQ(failedCleanStatusLine(*module), "");
    // The third value counts items that failed. Two of them are enough to call the clean failed,
    // even though the first flag is false.
    module->setLastClean(SmartCareCleanOutcome{false, 3, 2});
    EXPECT_TRUE(cleanFailed(*module));
    EXPECT_EQ(failedCleanStatusLine(*module), "Moved to Trash \u00B7 2 not moved");
    // The same module is put into an error state, and the outcome then says the clean failed as a
    // whole with no counts. The line is then the module's own error message.
    modules.set(*module, {ModuleStatus::error("Trash is full")});
    module->setLastClean(SmartCareCleanOutcome{true, 0, 0});
    EXPECT_TRUE(cleanFailed(*module));
    EXPECT_EQ(failedCleanStatusLine(*module), "Trash is full");
}

// After a dry run the card says nothing was done, and the clutter card counts the files
// it left in place (refused or protected) rather than calling them cleaned.
TEST(SmartCareCardTexts, ADryRunAndFilesNotMovedAreNamed) {
    struct Row {
        const char* id;
        SmartCareCleanOutcome outcome;
        bool failed;
        bool dryRun;
        std::string line;
    };
    // The third and fourth values are both files left in place for clutter, so 2 and 1 read as "3
    // not moved". With a second value of 0 and no dry run, the "Moved to Trash" part is left out.
    // The fifth value marks a dry run.
    const Row rows[] = {
        {"junk", {false, 3, 2}, true, false, "Cleaned \u00B7 2 failed"},
        {"junk", {false, 3, 0, 0, true}, false, true, ""},
        {"junk",
         {false, 3, 2, 0, true},
         true,
         true,
         "Dry Run \u00B7 Nothing Deleted \u00B7 2 failed"},
        {"performance",
         {false, 1, 1, 0, true},
         true,
         true,
         "Dry Run \u00B7 Nothing Changed \u00B7 1 failed"},
        {"clutter", {false, 1, 2, 0, false}, true, false, "Moved to Trash \u00B7 2 not moved"},
        {"clutter", {false, 0, 2, 1, false}, true, false, "3 not moved"},
        {"clutter",
         {false, 0, 2, 0, true},
         true,
         true,
         "Nothing was moved (dry run) \u00B7 2 not moved"},
    };
    CardModules modules;
    // Failure and dry run are separate answers: a dry run without failures is not a failed clean
    // and has an empty line, while one with failures names both.
    for (const Row& row : rows) {
        // Several rows share an id, so the expected line is added to tell them apart when a check
        // fails.
        SCOPED_TRACE(std::string(row.id) + " " + row.line);
        auto module = modules.make(row.id, {ModuleStatus::finished("2 files\nMoved")});
        module->setLastClean(row.outcome);
        EXPECT_EQ(cleanFailed(*module), row.failed);
        EXPECT_EQ(cleanWasDryRun(*module), row.dryRun);
        EXPECT_EQ(failedCleanStatusLine(*module), row.line);
    }
}

}  // namespace
}  // namespace brivane
