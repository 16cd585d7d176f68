/*
 * Follows a dry run from the selection to its countdown through the view model. The card tests set
 * the dry-run flag by hand; here it has to come from the execution mode in force when
 * removeSelected() is called. The run is then cancelled and the scheduler moved on, to show that
 * nothing reaches the trash.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "clutter/ui/clutter_cleanup_card.h"
#include "clutter_ui_test_support.h"
#include "scan/execution_mode.h"

namespace brivane::clutter_ui {
namespace {

using testing::clutterApplication;
using testing::FakeClutter;
using testing::savePicture;
using testing::settleClutter;
using Phase = ClutterCleanupPresentation::Phase;

// The name must be the object name of a label inside the card.
QString labelText(const QWidget& card, const char* name) {
    return card.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

TEST(ClutterDryRunCountdownTest, ADryRunsCountdownSaysNothingWillMove) {
    clutterApplication();
    kit::FrameClock::shared().freeze(1000);
    brivane::testing::ScopedHome home;
    FakeClutter fake;
    auto vm = fake.make();
    ClutterReport report;
    for (const char* name : {"Downloads/a.zip", "Downloads/b.zip"}) {
        report.downloads.push_back(
            testing::clutterFinding(home, name, 3000, ClutterFileKind::download));
    }
    vm->setReport(report);
    vm->setSelectedItemURLs({report.downloads[0].url, report.downloads[1].url});
    {
        // The inner block destroys the stage and its card while the view model still exists and
        // before the clock runs again.
        auto stage = std::make_unique<kit::testing::Stage>(QSize(1248, 780), ThemeColor::clutter);
        auto* card = new ClutterCleanupCard(vm, stage.get());
        card->resize(stage->size());
        stage->show();

        // Must be in place before removeSelected(), and lasts to the end of the block, so the
        // cancelled countdown is drained in dry-run mode too.
        ScopedExecutionMode dryRun(ExecutionMode::dryRun);
        vm->removeSelected(ClutterManagerCategory::downloads);
        settleClutter();
        ASSERT_TRUE(vm->cleanupPresentation());
        EXPECT_EQ(vm->cleanupPresentation()->phase, Phase::preparing(3));
        EXPECT_EQ(labelText(*card, "clutterCleanupTitle"),
                  QStringLiteral("Dry run in 3 seconds..."));
        EXPECT_EQ(labelText(*card, "clutterCleanupPrimary"),
                  QStringLiteral("Dry run: 2 items would move to the Trash"));
        EXPECT_TRUE(card->stopButton()->isVisible());
        savePicture(*stage, "clutter_cleanup_dry_run_countdown");

        vm->cancelCleanup();
        // Longer than the three-second countdown, so a step left over after the cancel would run
        // here.
        fake.scheduler->advanceSeconds(5);
        fake.scheduler->drain();
        settleClutter();
    }
    EXPECT_TRUE(fake.trashed.empty());
    kit::FrameClock::shared().unfreeze();
}

}  // namespace
}  // namespace brivane::clutter_ui
