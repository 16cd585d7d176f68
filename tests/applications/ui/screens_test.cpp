#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "app/core/app_router.h"
#include "app/kit/kit_color.h"
#include "app/kit/page_stack.h"
#include "app/kit/paragraph_label.h"
#include "applications/ui/applications_chrome.h"
#include "applications/ui/applications_hero.h"
#include "applications/ui/applications_review_view.h"
#include "applications/ui/applications_scanning_view.h"
#include "applications/ui/applications_view.h"
#include "applications/ui/uninstall_progress_view.h"
#include "apps_ui_support.h"

namespace brivane::apps_ui {
namespace {

using testing::makeApp;
using testing::Result;
using testing::ScreenHarness;
using testing::shoot;

// Builds a scan with something for each review card. Sizes grow by 1,000,000 per app, from
// 1,000,000 for App0 to 12,000,000 for App11, and the count of twelve is what the review headline
// is checked against.
ApplicationsScanOutput filledScan() {
    ApplicationsScanOutput output;
    for (int i = 0; i < 12; ++i) {
        output.applications.push_back(makeApp("App" + std::to_string(i),
                                              "/Applications/App" + std::to_string(i) + ".app",
                                              1'000'000 * (i + 1)));
    }
    // Updates refer to apps by bundle path, so the application list has to be filled first. App0
    // to App4 get one.
    for (int i = 0; i < 5; ++i)
        output.updates.push_back(brivane::testing::makeUpdate(output.applications[i].url.path()));
    // App6 and App7 lie outside the five apps with updates, so no app is both outdated and unused.
    output.unusedApps = {output.applications[6], output.applications[7]};
    OrphanLeftoverGroup group;
    group.id = "Gone";
    group.totalSize = 42'000'000;
    output.orphanLeftovers = {group};
    InstallerArtifact installer;
    installer.url = platform::FileURL("/home/u/Downloads/Tool.dmg");
    installer.size = 120'000'000;
    output.installers = {installer};
    return output;
}

// Searches the whole widget tree under root and returns null when no child has both the type T and
// that object name. Some tests rely on the null to prove that a widget is absent.
template <class T>
T* named(QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

// One view is kept through both phases, so the label has to change from its placeholder to the
// real path while the view is alive.
TEST(ApplicationsScreens, ScanningShowsApplicationsUntilTheFirstPathAndElidesALongOne) {
    ScreenHarness s;
    ApplicationsScanningView view(s.vm(), nullptr);
    shoot(view, {1200, 740}, "applications_scanning_no_path");
    EXPECT_EQ(view.pathLabel()->text(), QStringLiteral("/Applications"));
    EXPECT_EQ(view.hero()->size(), QSize(430, 330));

    // The run of 90 x's makes the path too long for the label. Shortening has to happen in the
    // middle, because the checks below want both the start of the path and the file name at its
    // end.
    s.scanPath = "/home/user/Applications/" + std::string(90, 'x') +
                 "/Contents/Resources/Deep Folder/Bundle.app/Contents/Info.plist";
    s.scanUntilPath();
    shoot(view, {1200, 740}, "applications_scanning_long_path");
    const QString shown = view.pathLabel()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/user/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Info.plist"))) << shown.toStdString();
    // U+2026 is the single ellipsis character, so three separate dots would not pass.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(view.pathLabel()->width(), 720);
    // The block sits high: the space under it never shrinks below 168.
    EXPECT_GE(740 - view.pathLabel()->geometry().bottom(), 168);
}

TEST(ApplicationsScreens, ScanningHeroBobsOnTheFrameClock) {
    ScreenHarness s;
    ApplicationsScanningView view(s.vm(), nullptr);
    shoot(view, {1200, 740}, "applications_scanning_t0");
    // The resting position is read before the clock moves, so the check below measures only the
    // bob and does not depend on the layout.
    const int rest = view.hero()->y();
    // A quarter of pi is about 0.785 s, which puts sin(2t) at its peak of 1. The hero is then at
    // its full offset of 5 pixels below rest.
    kit::FrameClock::shared().advance(std::acos(-1.0) / 4);  // sin(2t) = 1
    EXPECT_EQ(view.hero()->y(), rest + 5);
}

// Runs the same checks on an empty and a filled scan, so the card sizes may not depend on content
// while the buttons and the headline must.
TEST(ApplicationsScreens, ReviewEmptyAndFilledKeepTheGridAtItsCap) {
    for (const bool filled : {false, true}) {
        ScreenHarness s;
        // The empty case keeps the harness's own scanOutput. A filled one must be in place before
        // scanToReview(), which runs the scan.
        if (filled)
            s.scanOutput = filledScan();
        s.scanToReview();
        ASSERT_EQ(s.vm().screen(), ApplicationsScreen::review);
        ApplicationsReviewView view(s.vm());
        for (const QSize size : {QSize(1200, 700), QSize(2400, 1400)}) {
            shoot(view, size,
                  std::string("applications_review_") + (filled ? "filled_" : "empty_") +
                      std::to_string(size.width()));
            // Only the wide window has room to spare, so it is the one that shows whether the grid
            // stops growing.
            if (size.width() == 2400) {
                const QRect updater = view.grid()->card(0)->geometry();
                const QRect installers = view.grid()->card(3)->geometry();
                // QRect::right() is left + width - 1, hence the + 1. A grid starting at x = 660
                // would end at right() = 1739, and 1739 - 660 + 1 = 1080.
                EXPECT_EQ(installers.right() - updater.left() + 1, 1080);
                EXPECT_EQ(updater.height(), 410);
            }
        }
        auto* update = named<QAbstractButton>(view, "applicationsUpdaterUpdate");
        auto* remove = named<QAbstractButton>(view, "applicationsLeftoversRemove");
        ASSERT_NE(update, nullptr);
        // With nothing found there is nothing to act on, so the Update and Remove buttons must be
        // disabled in the empty case.
        EXPECT_EQ(update->isEnabled(), filled);
        EXPECT_EQ(remove->isEnabled(), filled);
        auto* headline = named<QLabel>(view, "applicationsHeadline");
        EXPECT_EQ(headline->text(), filled ? QStringLiteral("We found 12 apps on your Mac.")
                                           : QStringLiteral("We found 0 apps on your Mac."));
    }
}

// Offline, an application with a feed is not "up to date": the updater card says it could
// not be checked and why, with a warning in place of the all-clear check.
TEST(ApplicationsScreens, TheUpdaterCardSaysWhatCouldNotBeChecked) {
    // The unfilled pass has an unchecked app and no updates; the filled pass has both, which shows
    // which message takes the card's headline.
    for (const bool filled : {false, true}) {
        ScreenHarness s;
        if (filled)
            s.scanOutput = filledScan();
        // Set after filledScan(), because that assignment replaces the whole output and would drop
        // this entry.
        s.scanOutput.uncheckedUpdates = {
            {"Editor", "com.example.editor", platform::FileURL("/Applications/Editor.app", true),
             "The update feed could not be read: Could not resolve host: feeds.example"}};
        s.scanToReview();
        ApplicationsReviewView view(s.vm());
        shoot(
            view, {1200, 700},
            std::string("applications_review_updates_unchecked") + (filled ? "_with_updates" : ""));
        // The search is limited to the updater card, so wording on another card cannot satisfy or
        // break the text checks.
        QWidget* card = view.findChild<QWidget*>(QStringLiteral("applicationsUpdaterCard"));
        ASSERT_NE(card, nullptr);
        // The card's wording is spread over plain labels and paragraph labels, so both kinds are
        // gathered into one string. The checks use contains(), so the order of the pieces does not
        // matter.
        QStringList texts;
        for (const QLabel* label : card->findChildren<QLabel*>())
            texts << label->text();
        for (const kit::ParagraphLabel* label : card->findChildren<kit::ParagraphLabel*>())
            texts << label->text();
        const QString joined = texts.join(QStringLiteral("|"));
        // Available updates win the headline when there are some; otherwise the count of unchecked
        // apps takes it. The reason for Editor must appear either way.
        EXPECT_TRUE(joined.contains(filled ? QStringLiteral("app updates available")
                                           : QStringLiteral("1 app could not be checked")))
            << joined.toStdString();
        EXPECT_TRUE(joined.contains(QStringLiteral("Editor: The update feed could not be read")))
            << joined.toStdString();
        EXPECT_FALSE(joined.contains(QStringLiteral("up to date"))) << joined.toStdString();
    }
}

TEST(ApplicationsScreens, ReviewCardsOpenTheirManagerList) {
    ScreenHarness s;
    s.scanOutput = filledScan();
    s.scanToReview();
    ApplicationsReviewView view(s.vm());
    shoot(view, {1200, 700}, "applications_review_cards");
    using Sidebar = ApplicationsViewModel::LeftoversSidebar;
    // An empty sidebar means the case makes no claim about it; only the two leftovers cases tell
    // orphans from installers.
    struct Case {
        const char* button;
        ApplicationsManagerCategory category;
        std::optional<Sidebar> sidebar;
    };
    const Case cases[] = {
        {"applicationsUpdaterCheck", ApplicationsManagerCategory::updates, {}},
        {"applicationsUpdaterUpdate", ApplicationsManagerCategory::updates, {}},
        {"applicationsUnusedCheck", ApplicationsManagerCategory::uninstall, {}},
        {"applicationsLeftoversCheck", ApplicationsManagerCategory::leftovers, Sidebar::orphans},
        {"applicationsInstallersCheck", ApplicationsManagerCategory::leftovers,
         Sidebar::installers},
        {"applicationsManageApps", ApplicationsManagerCategory::uninstall, {}},
    };
    for (const Case& c : cases) {
        // Closes the manager left open by the previous case. Without this the second row could
        // pass on the first row's result, since both expect the updates category.
        s.vm().closeManager();
        auto* button = named<QAbstractButton>(view, c.button);
        ASSERT_NE(button, nullptr) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        // The category is optional, and an empty optional never equals a value, so a button that
        // opens nothing fails here.
        EXPECT_EQ(s.vm().managerCategory(), c.category) << c.button;
        if (c.sidebar) {
            EXPECT_EQ(s.vm().leftoversSidebar(), *c.sidebar) << c.button;
        }
    }
}

// Checks the look as a pure function of kind, pressed and enabled, without any widget. Disabled
// beats pressed: a disabled primary button gives {0.94, 0.16, 0.5} whether pressed or not, never
// the pressed 0.76 and 0.08.
TEST(ApplicationsScreens, ADisabledCardButtonsFaceIsHalfStrengthAndNeverPressed) {
    struct Case {
        bool primary, pressed, enabled;
        CardButtonLook look;
    };
    const Case cases[] = {
        {true, false, true, {0.94, 0.16, 1}},    {true, true, true, {0.76, 0.08, 0.8}},
        {true, false, false, {0.94, 0.16, 0.5}}, {true, true, false, {0.94, 0.16, 0.5}},
        {false, false, true, {0.12, 0, 1}},      {false, true, true, {0.12, 0, 0.7}},
        {false, true, false, {0.12, 0, 0.5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cardButtonLook(c.primary, c.pressed, c.enabled), c.look)
            << c.primary << c.pressed << c.enabled;
}

TEST(ApplicationsScreens, PressedButtonsAndBadges) {
    ScreenHarness s;
    kit::testing::Stage stage({520, 220}, ThemeColor::applications);
    // The stage is the Qt parent of the widgets created here and deletes them when it goes out of
    // scope, so none is deleted by hand.
    auto* primary = new CardButton(CardButton::Kind::primary, QStringLiteral("Update"), &stage);
    auto* pressed = new CardButton(CardButton::Kind::primary, QStringLiteral("Update"), &stage);
    auto* secondary = new CardButton(CardButton::Kind::secondary, QStringLiteral("Check"), &stage);
    auto* secondaryPressed =
        new CardButton(CardButton::Kind::secondary, QStringLiteral("Check"), &stage);
    // Shows the pressed face without a mouse event, so both states can stand side by side in one
    // picture.
    pressed->setShownPressed(true);
    secondaryPressed->setShownPressed(true);
    primary->move(20, 20);
    pressed->move(140, 20);
    secondary->move(260, 28);
    secondaryPressed->move(360, 28);
    auto* badge = new ApplicationsCardHeroBadge("checkmark", kit::hexColor("6BD896"), 120, &stage);
    badge->move(30, 80);
    auto* small = new ApplicationsCardHeroBadge("puzzlepiece.extension.fill",
                                                kit::hexColor("5BB6FF"), 64, &stage);
    small->move(190, 100);
    auto* icon = new AppIconBadge(76, &stage);
    // The path names no real bundle, so the picture shows what the badge draws when it has no app
    // to take an icon from.
    icon->setBundlePath("/nonexistent/Missing.app");
    icon->move(300, 100);
    const QImage image = kit::testing::picture(stage);
    kit::testing::saveArtifact(image, "applications_chrome_buttons");
    // The pressed face is darker: white at 0.76 under the whole control at 0.8.
    const QColor normal =
        kit::testing::colorAt(image, primary->pos() + QPoint(14, primary->height() / 2));
    // Sampled at the same inset as the normal button, 14 pixels from the left at half height, so
    // the two colours come from matching spots.
    const QColor down =
        kit::testing::colorAt(image, pressed->pos() + QPoint(14, pressed->height() / 2));
    // Asks for a gap of more than 20 in brightness, so a barely visible difference does not count
    // as pressed.
    EXPECT_GT(kit::testing::brightness(normal), kit::testing::brightness(down) + 20);
}

// Gives the progress tests a harness and three apps. GoogleTest builds a new fixture for each
// test, so one may add to apps or finish a run without affecting the next. Tests that need several
// runs or special outcomes create their own harness and take only the apps from here.
class ProgressScreens : public ::testing::Test {
  protected:
    ScreenHarness s;
    // Only Atlas has a file besides its bundle, /c/atlas, which the outcome tables below refer to
    // by path.
    std::vector<ApplicationModel> apps = {
        makeApp("Atlas", "/Applications/Atlas.app", 1'000'000, {{"/c/atlas", 500'000}}),
        makeApp("Bolt", "/Applications/Bolt.app", 2'000'000),
        makeApp("Comet", "/Applications/Comet.app", 3'000'000),
    };

    void startBatch() {
        s.install(apps);
        s.selectAll();
        s.vm().uninstallSelected();
    }
};

TEST_F(ProgressScreens, BatchShowsCounterAndBarAndOnlyABatchOffersStop) {
    // Three more apps make six. With three running at once, some are still waiting after the
    // start, so the counter has room to move and Stop has something to cancel.
    for (int i = 0; i < 3; ++i)
        apps.push_back(makeApp("More" + std::to_string(i),
                               "/Applications/More" + std::to_string(i) + ".app", 10));
    s.install(apps);
    s.selectAll();
    // The view exists before the run starts, so it has to build the counter and bar in answer to a
    // change.
    ApplicationsUninstallProgressView view(s.vm());
    view.resize(1200, 740);
    view.show();
    // The first publish of a run, before any app has started: "1 / 6" and a 2-point fill.
    QString firstCounter;
    // The starting state can be seen only from inside the change signal: by the time
    // uninstallSelected() returns, three apps have started and the counter reads "3 / 6".
    platform::ScopedConnection first = s.vm().changed.connect([&] {
        // The empty check keeps the first match only. At this point current is 0 while the label
        // is expected to say 1, so the label never counts from zero.
        if (firstCounter.isEmpty() && s.vm().uninstallProgress() &&
            s.vm().uninstallProgress()->current == 0) {
            auto* counter = named<QLabel>(view, "applicationsUninstallCounter");
            // The word "none" tells a missing label apart from a signal that never came, which
            // would leave the string empty.
            firstCounter = counter != nullptr ? counter->text() : QStringLiteral("none");
            kit::testing::saveArtifact(view.grab().toImage(), "applications_progress_batch_start");
        }
    });
    s.vm().uninstallSelected();
    first.disconnect();
    EXPECT_EQ(firstCounter, QStringLiteral("1 / 6"));
    auto* counter = named<QLabel>(view, "applicationsUninstallCounter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->text(), QStringLiteral("3 / 6")) << "three run at once";
    ASSERT_NE(named<QWidget>(view, "applicationsUninstallBar"), nullptr);
    EXPECT_TRUE(view.stopButton()->isVisible());

    // One more app starts: the fill slides to four sixths over 0.22 s.
    s.h.background.runOne();
    s.h.main.runOne();
    // 0.3 s is longer than the 0.22 s slide, so the picture shows the bar at rest at four sixths.
    kit::FrameClock::shared().advance(0.3);
    shoot(view, {1200, 740}, "applications_progress_batch_four_of_six");
    EXPECT_EQ(named<QLabel>(view, "applicationsUninstallCounter")->text(), QStringLiteral("4 / 6"));

    // Stopping does not end the run at once. The button is disabled and renamed first, and the
    // title turns to "Cancelled" only after finish() has let the remaining work play out.
    QTest::mouseClick(view.stopButton(), Qt::LeftButton);
    EXPECT_FALSE(view.stopButton()->isEnabled());
    EXPECT_EQ(view.stopButton()->text(), QStringLiteral("Canceling..."));
    shoot(view, {1200, 740}, "applications_progress_canceling");
    s.finish();
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Cancelled"));
    kit::FrameClock::shared().advance(1.0);
    shoot(view, {1200, 740}, "applications_progress_cancelled");
}

// Three apps are installed but one is uninstalled by the single path, so the batch widgets must be
// missing by the kind of run, not by the number of apps.
TEST_F(ProgressScreens, SingleRunHasNoCounterBarOrStop) {
    s.install(apps);
    s.vm().requestSingleUninstall(apps[0]);
    s.vm().uninstallSingle();
    // Built after the run has begun, unlike in the batch test, so the view has to pick up the
    // current state when it is constructed.
    ApplicationsUninstallProgressView view(s.vm());
    shoot(view, {1200, 740}, "applications_progress_single");
    EXPECT_EQ(named<QLabel>(view, "applicationsUninstallCounter"), nullptr);
    EXPECT_EQ(named<QWidget>(view, "applicationsUninstallBar"), nullptr);
    EXPECT_FALSE(view.stopButton()->isVisible());
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Uninstalling Apps..."));
}

TEST_F(ProgressScreens, CompletedStatesAndReturnIsDone) {
    struct Case {
        const char* name;
        std::map<std::string, std::vector<std::pair<std::string, Result>>> outcomes;
        bool dryRun;
        const char* title;
    };
    // Indexes 0 to 6 give four failures on the even ones and three shared-file skips on the odd
    // ones, so seven files stay behind.
    std::vector<std::pair<std::string, Result>> seven;
    for (int i = 0; i < 7; ++i)
        seven.emplace_back("/c/atlas/file" + std::to_string(i) + ".cache",
                           i % 2 ? Result::skippedShared() : Result::failed("busy"));
    // The bundle itself is removed, so the run still counts as "Done" in spite of the seven files.
    seven.emplace_back("/Applications/Atlas.app", Result::removed());
    // The title depends on what happened overall. Failures with nothing removed read "Uninstall
    // Failed", skips with nothing removed read "No Files Deleted", and one removed bundle is
    // enough for "Done" even when other files failed. The empty failure message covers an error
    // that gives no reason.
    const Case cases[] = {
        {"done", {}, false, "Done"},
        {"failed",
         {{"/Applications/Atlas.app",
           {{"/Applications/Atlas.app", Result::failed("Permission denied")}}},
          {"/Applications/Bolt.app", {{"/Applications/Bolt.app", Result::failed("")}}},
          {"/Applications/Comet.app", {{"/Applications/Comet.app", Result::failed("busy")}}}},
         false,
         "Uninstall Failed"},
        {"no_files_deleted",
         {{"/Applications/Atlas.app", {{"/Applications/Atlas.app", Result::skippedRunning()}}},
          {"/Applications/Bolt.app", {{"/Applications/Bolt.app", Result::skippedRunning()}}},
          {"/Applications/Comet.app", {{"/Applications/Comet.app", Result::skippedProtected()}}}},
         false,
         "No Files Deleted"},
        {"seven_details", {{"/Applications/Atlas.app", seven}}, false, "Done"},
        // A leftover that holds other file systems, and one the helper found changed: both
        // stay, and say why.
        {"left_in_place",
         {{"/Applications/Atlas.app",
           {{"/home/ana/Library/Application Support/Atlas",
             Result::failed("/home/ana/Library/Application Support/Atlas holds other file "
                            "systems mounted at /home/ana/Library/Application Support/Atlas/a/b/"
                            "disk, /home/ana/Library/Application Support/Atlas/a/b/shared; it "
                            "was left in place.")},
            {"/Library/LaunchAgents/com.atlas.agent.plist",
             Result::failed("changed since it was checked")},
            {"/Applications/Atlas.app", Result::removed()}}}},
         false,
         "Done"},
        {"dry_run", {}, true, "Dry Run Complete"},
    };
    for (const Case& c : cases) {
        // A fresh harness per case keeps results and removed apps from carrying over.
        ScreenHarness run;
        run.uninstaller.outcomes = c.outcomes;
        // Outcomes and the dry-run switch are set before make() and before any app is installed,
        // so the run sees them from the start. The flag is captured by value.
        run.h.services.isDryRun = [dry = c.dryRun] { return dry; };
        run.h.make();
        run.install(apps);
        run.selectAll();
        run.vm().uninstallSelected();
        run.finish();
        ApplicationsUninstallProgressView view(run.vm());
        kit::FrameClock::shared().advance(1.0);
        shoot(view, {1200, 740}, std::string("applications_progress_") + c.name);
        EXPECT_EQ(view.titleLabel()->text().toStdString(), c.title) << c.name;
        // isVisible() is true only when the parents are shown as well, so this relies on shoot()
        // having shown the view.
        EXPECT_TRUE(view.doneButton()->isVisible());
        if (std::string(c.name) == "dry_run") {
            EXPECT_EQ(run.vm().report().applications.size(), 3u) << "a dry run keeps the apps";
        }
        if (std::string(c.name) == "seven_details") {
            auto* details = named<QWidget>(view, "applicationsUninstallDetails");
            ASSERT_NE(details, nullptr);
            bool footer = false;
            // Seven files need a line but the footer speaks of 2 more, so five are listed and 7 -
            // 5 = 2 go into the footer.
            for (auto* label : details->findChildren<QLabel*>())
                footer |=
                    label->text() == QStringLiteral("...2 more items. See the log for details");
            EXPECT_TRUE(footer);
        }
    }

    // Return acts as Done, out of the manager too.
    ScreenHarness run;
    run.install(apps);
    // The manager is opened before the run so that the last check can show that Done closes it
    // too.
    run.vm().openManager(ApplicationsManagerCategory::uninstall);
    run.selectAll();
    run.vm().uninstallSelected();
    run.finish();
    ApplicationsUninstallProgressView view(run.vm());
    view.show();
    view.activateWindow();
    view.doneButton()->setFocus();
    // The key goes to the view itself, not to the focused button, so Return has to work at the
    // level of the whole view.
    QTest::keyClick(&view, Qt::Key_Return);
    // Done clears the result as well as the manager category; both held a value until the key
    // press.
    EXPECT_FALSE(run.vm().uninstallResult().has_value());
    EXPECT_FALSE(run.vm().managerCategory().has_value());
}

// Files someone else removed before their turn: the result names them apart and frees
// nothing for them.
TEST_F(ProgressScreens, FilesGoneBeforeTheirTurnAreNamedApart) {
    ScreenHarness run;
    run.uninstaller.outcomes = {{"/Applications/Atlas.app",
                                 {{"/c/atlas", Result::removed()},
                                  {"/c/atlas.savedState", Result::removed()},
                                  {"/Applications/Atlas.app", Result::removed()}}}};
    // These two also have a removed outcome above. Being listed here is what sets them apart from
    // the bundle, which was really removed by the run.
    run.uninstaller.gone = {"/c/atlas", "/c/atlas.savedState"};
    run.h.make();
    run.install({apps[0]});
    run.selectAll();
    run.vm().uninstallSelected();
    run.finish();
    ApplicationsUninstallProgressView view(run.vm());
    kit::FrameClock::shared().advance(1.0);
    shoot(view, {1200, 740}, "applications_progress_already_gone");
    auto* summary = named<QLabel>(view, "applicationsUninstallSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->text().contains(QStringLiteral("2 files were already gone")))
        << summary->text().toStdString();
    auto* details = named<QWidget>(view, "applicationsUninstallDetails");
    ASSERT_NE(details, nullptr);
    // contains() yields a bool, so each matching label adds one. Exactly 2 shows that both files
    // carry the note and the bundle does not.
    int gone = 0;
    for (auto* label : details->findChildren<QLabel*>())
        gone += label->text().contains(QStringLiteral("(Already gone; nothing was moved)"));
    EXPECT_EQ(gone, 2);
}

// Nothing has written a log in this harness, so the click must lead to a message in the view
// instead of doing nothing.
TEST_F(ProgressScreens, ViewLogWithoutALogSaysSo) {
    s.install(apps);
    s.selectAll();
    s.vm().uninstallSelected();
    s.finish();
    ApplicationsUninstallProgressView view(s.vm());
    QTest::mouseClick(view.viewLogButton(), Qt::LeftButton);
    shoot(view, {1200, 740}, "applications_progress_no_log");
    auto* status = named<QLabel>(view, "applicationsLogStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("No log file has been written yet."));
}

TEST(ApplicationsScreens, RootSwitchesScreensAndOwnsTheAlerts) {
    ScreenHarness s;
    s.scanOutput = filledScan();
    AppRouter router;
    // Starts the router on applications, so that the later move to the dashboard is a real change
    // and not the initial state.
    router.setCurrentState(AppState::applications);
    ApplicationsView view(s.vm(), router, nullptr);
    shoot(view, {1200, 740}, "applications_root_idle");
    EXPECT_EQ(view.shownScreen(), ApplicationsScreen::idle);
    // Only the view model is touched; the root view has to switch screens by following it.
    s.scanToReview();
    EXPECT_EQ(view.shownScreen(), ApplicationsScreen::review);

    s.vm().setRestartConfirmationPresented(true);
    ASSERT_NE(view.restartAlert(), nullptr);
    EXPECT_EQ(view.restartAlert()->text(),
              QStringLiteral("Reset the current scan result and start over?"));
    shoot(view, {1200, 740}, "applications_restart_alert");
    // Lets pending events for the new box be handled before its picture is taken.
    QApplication::processEvents();
    kit::testing::saveArtifact(view.restartAlert()->grab().toImage(),
                               "applications_restart_alert_box");
    // Escape is Cancel: nothing else changes.
    QTest::keyClick(view.restartAlert(), Qt::Key_Escape);
    // Closing the box may finish in the event loop, so events are processed before the outcome is
    // read.
    QApplication::processEvents();
    EXPECT_FALSE(s.vm().isRestartConfirmationPresented());
    EXPECT_EQ(view.shownScreen(), ApplicationsScreen::review);
    EXPECT_EQ(router.currentState(), AppState::applications);

    s.vm().setRestartConfirmationPresented(true);
    // Asking again after a cancel must bring up a box again, and it is fetched anew because the
    // earlier one has been dismissed.
    ASSERT_NE(view.restartAlert(), nullptr);
    QTest::keyClick(view.restartAlert(), Qt::Key_Return);  // Restart is the default
    QApplication::processEvents();
    EXPECT_EQ(s.vm().screen(), ApplicationsScreen::idle);
    EXPECT_EQ(view.shownScreen(), ApplicationsScreen::idle);
    // Restart resets the scan and also leaves the applications section, whereas Cancel above kept
    // both the review screen and the route.
    EXPECT_EQ(router.currentState(), AppState::dashboard);
}

// Asks twice for the same app: first with nothing selected, then with one of its files deselected,
// so the alert's wording has to follow the selection at the moment of the request.
TEST(ApplicationsScreens, SingleConfirmationTellsTargetKeptFilesOrFallsBack) {
    ScreenHarness s;
    auto app = makeApp("Foo", "/home/u/Applications/Foo.app", 4'000'000,
                       {{"/home/u/Library/Caches/com.test.Foo", 1'000'000},
                        {"/home/u/Library/Preferences/com.test.Foo.plist", 2'000}});
    s.install({app});
    AppRouter router;
    ApplicationsView view(s.vm(), router, nullptr);
    view.resize(1200, 740);
    view.show();

    s.vm().requestSingleUninstall(app);
    ASSERT_NE(view.singleUninstallAlert(), nullptr);
    EXPECT_EQ(view.singleUninstallAlert()->text(), QStringLiteral("Uninstall Foo?"));
    QApplication::processEvents();
    kit::testing::saveArtifact(view.singleUninstallAlert()->grab().toImage(),
                               "applications_single_confirm_target");
    QTest::keyClick(view.singleUninstallAlert(), Qt::Key_Escape);
    QApplication::processEvents();
    // Escape must drop the target too, or the request would stay pending with no box on screen.
    EXPECT_FALSE(s.vm().singleUninstallTarget().has_value());

    s.vm().toggleAppSelection(app);
    // Selecting the app takes its files along, so toggling the first one, the cache folder,
    // deselects it. That is the "1 kept file" in the text.
    s.vm().toggleResourceSelection(app.resources[0].url.path(), app);
    s.vm().requestSingleUninstall(app);
    ASSERT_NE(view.singleUninstallAlert(), nullptr);
    EXPECT_TRUE(
        view.singleUninstallAlert()->informativeText().contains(QStringLiteral("1 kept file")));
    EXPECT_TRUE(view.singleUninstallAlert()->informativeText().contains(QStringLiteral("4 MB")));
    QApplication::processEvents();
    kit::testing::saveArtifact(view.singleUninstallAlert()->grab().toImage(),
                               "applications_single_confirm_kept");
    QTest::keyClick(view.singleUninstallAlert(), Qt::Key_Escape);
    QApplication::processEvents();
    // Once dismissed, the box is no longer handed out: the accessor returns null instead of a
    // pointer to the old one.
    EXPECT_EQ(view.singleUninstallAlert(), nullptr);
}

}  // namespace
}  // namespace brivane::apps_ui
