// The keyboard's ring on the applications screens' buttons: the kit draws it, round the
// button's own face, and no button draws a second ring of its own under it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/kit/focus_ring.h"
#include "applications/ui/applications_manager_view.h"
#include "applications/ui/applications_review_view.h"
#include "applications/ui/uninstall_progress_view.h"
#include "apps_ui_support.h"

namespace brivane::apps_ui {
namespace {

using testing::makeApp;
using testing::ScreenHarness;
using Category = ApplicationsManagerCategory;

// How far round a button its picture is compared.
constexpr int kAround = 6;

struct Ringed {
    const char* button;
    // Rows and columns along the button's edge the ring leaves alone: a face drawn inside
    // room for its shadow is ringed round the face, not round that room.
    int clearEdge = 0;
};

struct Diff {
    int changed = 0;
    QRect box;
    // The most any pixel turned towards blue: blue less red, after less before.
    int blueGain = 0;
};

Diff compare(const QImage& before, const QImage& after) {
    Diff diff;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QColor a = before.pixelColor(x, y);
            const QColor b = after.pixelColor(x, y);
            if (a == b)
                continue;
            ++diff.changed;
            diff.box |= QRect(x, y, 1, 1);
            diff.blueGain = std::max(diff.blueGain, (b.blue() - b.red()) - (a.blue() - a.red()));
        }
    }
    return diff;
}

// The pixels of a picture drawn at `ratio` that show `points`.
QRect inPixels(const QRect& points, double ratio) {
    return QRectF(QPointF(points.topLeft()) * ratio, QSizeF(points.size()) * ratio).toAlignedRect();
}

// Gives each button the keyboard's focus in turn, on `screen` shown on the dark stage, and
// checks the one ring it then wears; `name` heads the pictures saved of it.
void expectOneKitRing(QWidget* screen, QSize size, const std::string& name,
                      std::initializer_list<Ringed> buttons) {
    kit::testing::Stage stage(size, ThemeColor::applications);
    auto* layout = new QVBoxLayout(&stage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    stage.show();
    stage.activateWindow();
    bool first = true;
    for (const Ringed& ringed : buttons) {
        SCOPED_TRACE(ringed.button);
        auto* button = screen->findChild<QAbstractButton*>(QString::fromLatin1(ringed.button));
        ASSERT_NE(button, nullptr);
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        const QImage plainScreen = kit::testing::picture(stage);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        const QRect onStage(button->mapTo(&stage, QPoint(0, 0)), button->size());
        const QRect area = onStage.adjusted(-kAround, -kAround, kAround, kAround);

        button->setFocus(Qt::TabFocusReason);
        const QImage ringedScreen = kit::testing::picture(stage);
        ASSERT_EQ(kit::focusRingWidget(), button);
        const double ratio = ringedScreen.devicePixelRatio();
        const Diff diff = compare(plainScreen.copy(inPixels(area, ratio)),
                                  ringedScreen.copy(inPixels(area, ratio)));
        kit::testing::saveArtifact(
            ringedScreen.copy(inPixels(area.adjusted(-18, -18, 18, 18), ratio)),
            name + "_" + ringed.button);
        if (first)
            kit::testing::saveArtifact(ringedScreen, name + "_focused");
        first = false;

        // A ring's worth of pixels, and only in the button.
        EXPECT_GT(diff.changed, (button->width() + button->height()) * ratio);
        const QRect inside = inPixels(
            QRect(QPoint(kAround, kAround), button->size())
                .adjusted(ringed.clearEdge, ringed.clearEdge, -ringed.clearEdge, -ringed.clearEdge),
            ratio);
        EXPECT_TRUE(inside.contains(diff.box))
            << "changed " << diff.box.x() << "," << diff.box.y() << " " << diff.box.width() << "x"
            << diff.box.height();
        // The kit's ring is white and black: nothing of a blue ring came with it.
        EXPECT_LT(diff.blueGain, 40);

        // With the kit's ring drawn elsewhere, the focused button looks as it did unfocused:
        // it draws no ring of its own, not even one the kit's would cover.
        button->clearFocus();
        const QImage plainButton = button->grab().toImage();
        kit::setFocusRingHost(button, &stage);
        button->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(kit::focusRingWidget(), &stage);
        EXPECT_EQ(compare(plainButton, button->grab().toImage()).changed, 0);
        kit::setFocusRingHost(button, nullptr);
    }
}

ApplicationsScanOutput reviewScan() {
    ApplicationsScanOutput output;
    for (int i = 0; i < 4; ++i)
        output.applications.push_back(makeApp("App" + std::to_string(i),
                                              "/Applications/App" + std::to_string(i) + ".app",
                                              1'000'000 * (i + 1)));
    output.updates.push_back(brivane::testing::makeUpdate(output.applications[0].url.path()));
    output.unusedApps = {output.applications[2]};
    return output;
}

// Card buttons keep their shadow's room round the face.
constexpr int kCardEdge = 8;

TEST(ApplicationsButtonFocus, TheReviewsButtonsWearTheKitsRingAlone) {
    ScreenHarness s;
    s.scanOutput = reviewScan();
    s.scanToReview();
    expectOneKitRing(new ApplicationsReviewView(s.vm()), {1200, 700}, "applications_review",
                     {{"applicationsUpdaterUpdate", kCardEdge},
                      {"applicationsUpdaterCheck", kCardEdge},
                      {"applicationsManageApps"},
                      {"applicationsRestart"}});
}

TEST(ApplicationsButtonFocus, TheManagersButtonsWearTheKitsRingAlone) {
    ScreenHarness s;
    ApplicationsReport report;
    report.applications = {makeApp("Atlas", "/Applications/Atlas.app", 9'000'000),
                           makeApp("Bolt", "/Applications/Bolt.app", 4'000'000)};
    report.updates = {brivane::testing::makeUpdate("/Applications/Atlas.app")};
    OrphanLeftoverGroup orphan;
    orphan.id = "Gone";
    orphan.displayName = "Gone App";
    orphan.totalSize = 3'000'000;
    report.orphanLeftovers = {orphan};
    s.vm().setReport(report);
    s.vm().toggleAppSelection(report.applications[0]);

    expectOneKitRing(new ApplicationsManagerView(s.vm(), Category::uninstall), {1280, 800},
                     "applications_manager",
                     {{"managerRail_1"}, {"managerFilter_0"}, {"uninstallButton", kCardEdge}});
    expectOneKitRing(new ApplicationsManagerView(s.vm(), Category::leftovers), {1280, 800},
                     "applications_manager_leftovers", {{"leftoversSidebar_0"}});
    ApplicationsManagerOptions completion;
    completion.showsCategoryRail = false;
    completion.completionTitle = "Done";
    expectOneKitRing(new ApplicationsManagerView(s.vm(), Category::updates, completion),
                     {1280, 800}, "applications_manager_updates",
                     {{"updateOpenButton"}, {"managerCompletionButton"}});
}

TEST(ApplicationsButtonFocus, TheFinishedRunsButtonsWearTheKitsRingAlone) {
    ScreenHarness s;
    s.install({makeApp("Atlas", "/Applications/Atlas.app", 1'000'000),
               makeApp("Bolt", "/Applications/Bolt.app", 2'000'000)});
    s.selectAll();
    s.vm().uninstallSelected();
    s.finish();
    kit::FrameClock::shared().advance(1.0);
    expectOneKitRing(
        new ApplicationsUninstallProgressView(s.vm()), {1200, 740}, "applications_progress",
        {{"applicationsUninstallDone"}, {"applicationsManageMore"}, {"applicationsViewLog"}});
}

}  // namespace
}  // namespace brivane::apps_ui
