/*
 * Exercises the side panel without the rest of the review screen, from its empty state through
 * confirming a clean to the reports of success, failure and dry run. A test first adjusts the
 * fixture, then calls open to build the model and the panel, clicks the clean button and answers
 * the alert by key. The moves wait in the fixture's scheduler, so the state in between can be
 * looked at before a drain finishes them. Events are processed before a picture or a check that
 * depends on queued updates, and fades are followed on the frozen frame clock.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "radar/radar_panel_text.h"
#include "radar/ui/radar_canvas_animations.h"
#include "radar/ui/radar_panel_widgets.h"
#include "radar/ui/radar_side_panel.h"
#include "radar_ui_test_support.h"
#include "scan/execution_mode.h"

namespace brivane::radar::ui {
namespace {

using testing::radarPicture;
using testing::RadarStage;

// The panel alone in a column of the review's size, over a scanned fixture.
struct PanelScene : ::testing::Test {
    // Outlives the model and the stage, being declared before them. Its hooks and files can still
    // be changed by a test before open.
    testing::RadarScene scene;
    std::shared_ptr<ResidualRadarViewModel> model;
    std::unique_ptr<RadarStage> stage;
    RadarSidePanel* panel = nullptr;

    // Stops short of building the model, so that a test can still replace parts of the fixture
    // that the model is made from.
    void SetUp() override {
        testing::radarUiApplication();
        kit::FrameClock::shared().freeze(500);
        scene.addLeftovers();
        // One more leftover, written before the scan so that it is found along with the others.
        scene.home.dir().write("Library/Caches/com.example.tool.ShipIt/update.zip", "zip");
    }
    // An open alert is rejected while the panel still exists; after the reset the pointer would
    // dangle. The panel is null when a test never called open.
    void TearDown() override {
        if (panel && panel->alert())
            panel->alert()->reject();
        stage.reset();
        // Loads asked for after the last drain hold the scheduler until they run.
        scene.scheduler->drain();
        kit::FrameClock::shared().unfreeze();
    }
    // Without a scan the model stays as it was made, with nothing found. The margins leave the
    // panel 300 of the stage's 340 points in width.
    void open(bool scan = true) {
        model = scene.make();
        if (scan)
            scene.scanToReview(model);
        stage = std::make_unique<RadarStage>(QSize(340, 740));
        auto* layout = new QVBoxLayout(stage.get());
        layout->setContentsMargins(20, 20, 20, 20);
        panel = new RadarSidePanel(model);
        layout->addWidget(panel);
        stage->show();
        QApplication::processEvents();
    }
    // Selects the leaf of the log folder; its path.
    std::string selectRunLog() {
        // If no particle has this path, nothing is selected and the path is returned all the same,
        // so callers check the selection themselves.
        const std::string log = scene.home.path() + "/Library/Logs/Tool/run.log";
        for (const Particle& p : model->system().particles) {
            if (p.file() && p.file()->url.path() == log)
                model->setSelectedID(p.id);
        }
        return log;
    }
    // Return presses the alert's default button, and the drain then runs the queued moves to their
    // end. The assertion leaves only this helper, so a test goes on after it fails.
    void clean() {
        panel->cleanButton()->click();
        ASSERT_NE(panel->alert(), nullptr);
        QTest::keyClick(panel->alert(), Qt::Key_Return);
        scene.scheduler->drain();
        QApplication::processEvents();
    }
};

TEST_F(PanelScene, AtZeroNothingToCleanAndThePrompt) {
    open(/*scan=*/false);
    radarPicture(*stage, "radar_panel_zero");
    EXPECT_EQ(panel->headerLabel()->text(), QStringLiteral("Found 0 residual items"));
    // Two rows are there even with nothing found. The third, for kept items, comes only when there
    // are some.
    EXPECT_EQ(panel->recommendationRows()->rows().size(), 2u);
    EXPECT_FALSE(panel->statusLine()->isVisible());
    EXPECT_FALSE(panel->failureList()->isVisible());
    EXPECT_FALSE(panel->cleanButton()->isEnabled());
    EXPECT_EQ(panel->cleanButton()->toolTip(), kit::plainToolTip("No cleanable items"));
    EXPECT_TRUE(panel->emptyPrompt()->isVisible());
    // Clicking a disabled button does nothing in Qt, so no question may appear.
    panel->cleanButton()->click();
    EXPECT_EQ(panel->alert(), nullptr);
}

TEST_F(PanelScene, AKeepRowTheCandidatesAndTheAlert) {
    open();
    // No fetcher's resource is kept (the bundle is the application's node): mark one so.
    auto particles = model->system().particles;
    for (Particle& p : particles) {
        if (p.resource() && p.resource()->kind == AppResource::Kind::container)
            p.recommend = RadarRecommendation::keep;
    }
    model->applyScanResult(particles, model->system().links, model->iconCache());
    QApplication::processEvents();
    radarPicture(*stage, "radar_panel_keep_row");
    ASSERT_EQ(panel->recommendationRows()->rows().size(), 3u);
    EXPECT_EQ(panel->recommendationRows()->rows()[2].label, "Keep");
    // The daemon needs an administrator: counted in the rows, not on the button.
    EXPECT_EQ(panel->cleanButton()->text().toStdString(),
              cleanButtonState(model->cleanCandidateCount(), 0, {}).title);
    // Strictly fewer: the fixture has to contain an item that counts as cleanable but cannot be
    // moved from here, or the two figures could be mixed up unnoticed.
    EXPECT_LT(model->cleanCandidateCount(), model->cleanCount());
    EXPECT_TRUE(panel->cleanButton()->isEnabled());

    panel->cleanButton()->click();
    ASSERT_NE(panel->alert(), nullptr);
    EXPECT_EQ(panel->alert()->text().toStdString(), model->trashConfirmation()->question());
    EXPECT_EQ(panel->alert()->defaultButton()->text(), QStringLiteral("Move to Trash"));
    QApplication::processEvents();
    radarPicture(*panel->alert(), "radar_panel_alert");
    QTest::keyClick(panel->alert(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(panel->alert(), nullptr);
    // Escape must also drop the pending question from the model, not just close the box.
    EXPECT_FALSE(model->trashConfirmation());
    EXPECT_EQ(model->lastCleanedCount(), 0);
}

TEST_F(PanelScene, DuringAndAfterAClean) {
    open();
    // Read before the clean, which changes the count that the final message is compared with.
    const std::int64_t candidates = model->cleanCandidateCount();
    panel->cleanButton()->click();
    // Not the helper, which would drain at once: the moves stay queued here so that the progress
    // can be seen.
    QTest::keyClick(panel->alert(), Qt::Key_Return);
    ASSERT_TRUE(model->trashProgress());
    QApplication::processEvents();
    radarPicture(*stage, "radar_panel_moving");
    EXPECT_FALSE(panel->cleanButton()->isEnabled());
    EXPECT_TRUE(panel->cleanButton()->text().startsWith(QStringLiteral("Moving 1 of ")));
    scene.scheduler->drain();
    QApplication::processEvents();
    radarPicture(*stage, "radar_panel_after_clean");
    EXPECT_TRUE(panel->statusLine()->isVisible());
    EXPECT_EQ(panel->statusLine()->text().toStdString(),
              "Moved " + std::to_string(candidates) + " resources to Trash · recoverable");
    EXPECT_FALSE(panel->cleanButton()->isEnabled());
    EXPECT_EQ(panel->cleanButton()->subtitle(), QStringLiteral("Can free 0 B"));
}

TEST_F(PanelScene, ADryRunSaysWhatWouldMove) {
    open();
    // Set after the scan and held to the end of the test body, so it covers the drain in which the
    // moves run.
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    clean();
    radarPicture(*stage, "radar_panel_dry_run");
    EXPECT_TRUE(panel->statusLine()->text().startsWith(QStringLiteral("Dry run: ")));
}

TEST_F(PanelScene, ADryRunOfOneItemSaysSoToo) {
    open();
    const std::string log = selectRunLog();
    ASSERT_TRUE(model->selectedID());
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    // Goes straight to the model, without the button or its alert, and must report in the same
    // status line.
    model->trashSingleItem(*model->selectedID());
    scene.scheduler->drain();
    kit::FrameClock::shared().advance(2);  // the prompt has sprung back in
    QApplication::processEvents();
    radarPicture(*stage, "radar_panel_dry_run_one_item");
    EXPECT_TRUE(panel->statusLine()->isVisible());
    EXPECT_EQ(panel->statusLine()->text(),
              QStringLiteral("Dry run: 1 resource would move to the Trash"));
    // The report is not enough: the file has to be where it was.
    EXPECT_TRUE(std::filesystem::exists(log));
}

TEST_F(PanelScene, AnItemChangedSinceTheScanIsAmongTheFailures) {
    open();
    const std::string logs = scene.home.path() + "/Library/Logs/Tool";
    // The folder is removed first because a link cannot be created over an existing path. Its
    // target is created too, so the link leads to a real folder that a careless move could reach.
    std::filesystem::remove_all(logs);
    std::filesystem::create_directories(scene.home.path() + "/Documents");
    std::filesystem::create_symlink(scene.home.path() + "/Documents", logs);
    clean();
    radarPicture(*stage, "radar_panel_changed_since_scan");
    ASSERT_TRUE(panel->failureList()->isVisible());
    const QAbstractItemModel& rows = *panel->failureList()->model();
    // Exactly one: the other items are unchanged since the scan and must not be held back by this
    // one.
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.index(0, RadarTrashFailureList::nameColumn).data().toString(),
              QStringLiteral("Tool"));
    EXPECT_EQ(rows.index(0, RadarTrashFailureList::reasonColumn).data().toString(),
              QStringLiteral("Changed since the scan; left in place."));
    // This looks at the link itself and does not follow it, so it shows that the link was left in
    // place.
    EXPECT_TRUE(std::filesystem::is_symlink(logs));
}

TEST_F(PanelScene, FailuresListUnderTheSummary) {
    // Set before open so that it is there when the model is made. Each move fails with a message
    // ending in the last part of the path: "/a/run.log" gives "Permission denied: run.log".
    scene.moveToTrash = [](const std::string& path) {
        return platform::TrashResult{
            {}, {}, "Permission denied: " + path.substr(path.rfind('/') + 1), 13};
    };
    open();
    clean();
    radarPicture(*stage, "radar_panel_failures");
    EXPECT_TRUE(panel->failureList()->isVisible());
    const auto rows = static_cast<int>(model->lastTrashFailures().size());
    // More than one, so that the row count and the title are tested on a real list.
    EXPECT_GT(rows, 1);
    EXPECT_EQ(panel->failureList()->model()->rowCount(), rows);
    EXPECT_EQ(panel->failuresTitle()->text(), QStringLiteral("Not moved: %1").arg(rows));
    EXPECT_FALSE(panel->statusLine()->isVisible());
}

TEST_F(PanelScene, TheApplicationRuns) {
    open();
    // Set after the scan, so the panel must ask at the click whether the application runs and not
    // rely on what it knew when it opened.
    scene.running = true;
    panel->cleanButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(panel->alert(), nullptr);
    radarPicture(*stage, "radar_panel_app_running");
    EXPECT_TRUE(panel->noticeLine()->isVisible());
    EXPECT_EQ(panel->noticeLine()->text(),
              QStringLiteral("Quit Tool before moving its files to the Trash."));
}

TEST_F(PanelScene, TheClearedSelectionSpringsTheDetailsBackOnTheFrameClock) {
    open();
    const std::string log = selectRunLog();
    ASSERT_TRUE(model->selectedID());
    QApplication::processEvents();
    EXPECT_NE(panel->inspector(), nullptr);
    EXPECT_DOUBLE_EQ(panel->detailOpacity(), 1);
    // Moving the selected item away clears the selection, which brings the prompt back through the
    // fade measured below.
    model->trashSingleItem(*model->selectedID());
    scene.scheduler->drain();
    ASSERT_FALSE(model->selectedID());
    EXPECT_TRUE(panel->emptyPrompt()->isVisible());
    // Pins the spring's own values. The samples below compare the panel with whatever this
    // function returns and would not notice a change in it.
    EXPECT_EQ(selectionClearAnimation(), Animation::springWith(0.4, 0.85));
    double elapsed = 0;
    for (const double at : {0.0, 0.05, 0.1, 0.2, 0.4, 0.8, 2.0}) {
        // The clock takes steps while the list holds times since the clear, so each advance is a
        // difference: from 0.4 to 0.8 it is 0.4.
        kit::FrameClock::shared().advance(at - elapsed);
        elapsed = at;
        EXPECT_NEAR(panel->detailOpacity(), selectionClearAnimation().progress(at), 1e-9) << at;
    }
    // After two seconds the spring must have ended at exactly 1, not merely close to it, or the
    // details would stay slightly transparent.
    EXPECT_DOUBLE_EQ(panel->detailOpacity(), 1);
}

}  // namespace
}  // namespace brivane::radar::ui
