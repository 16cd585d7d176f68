/*
 * Drives the preferences page with simulated clicks and key presses, then checks what it shows and
 * what it asks the world outside to do. The fixture builds the page's services from lambdas that
 * record links, copied text, revealed files, timers and save requests in vectors, so a test clicks
 * a button and reads the matching vector. The frame clock is frozen for the length of a test, and
 * delayed work runs when the test calls it. Results that come from another thread are awaited by
 * pumping the main queue. Two tests at the end of the export part need no page: they check the
 * sheet's texts and the sum that fits the report's height.
 */
#include "app/settings/preferences_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/core/self_updater.h"
#include "app/kit/focus_ring.h"
#include "app/kit/frame_clock.h"
#include "app/kit/overlay_host.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/pill_button.h"
#include "app/preferences/automatic_update_checks.h"
#include "app/settings/check_for_updates_menu.h"
#include "app/settings/diagnostics_preview_sheet.h"
#include "app/settings/self_update_settings_card.h"
#include "app/settings/settings_widgets.h"
#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/diagnostics/tier2_diagnostics_store.h"
#include "platform/dispatch/main_queue.h"
#include "platform/plist/user_defaults.h"
#include "platform/process/workspace.h"
#include "platform/system/privacy_gate.h"
#include "scan/permission_manager.h"
#include "settings_test_support.h"
#include "support/temp_dir.h"
#include "support_qt/text_fit.h"

namespace brivane::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Makes the privacy gate say that protected folders are guarded. The test without access installs
// it for its own scope, so the page there has a reason to ask for access.
struct GuardingGate : platform::PrivacyGate {
    bool guardsProtectedFolders() const override { return true; }
};

// Builds a report of three outcomes: path a removed twice and path b failed once. One path was
// therefore not removed, and this is the 1 that the export test passes to the privacy note and the
// save panel message. The failed item starts as a copy of the removed one, so its path and kind
// must both be overwritten.
JunkRemovalExecutionReport reportWithFailure() {
    JunkRemovalExecutionReport report;
    JunkRemovalExecutionItem removed;
    removed.url = platform::FileURL("/home/u/Library/Caches/com.example.a");
    removed.kind = JunkRemovalOutcomeKind::removed;
    JunkRemovalExecutionItem failed = removed;
    failed.url = platform::FileURL("/home/u/Library/Caches/com.example.b");
    failed.kind = JunkRemovalOutcomeKind::failed;
    failed.message = "Operation not permitted";
    report.itemOutcomes = {removed, removed, failed};
    return report;
}

class PreferencesViewTest : public ::testing::Test {
  protected:
    // The application has to exist before a test constructs its first widget. Freezing the clock
    // keeps time-driven drawing still, so the checks and saved images do not depend on how fast
    // the test runs.
    PreferencesViewTest() {
        testing::application();
        kit::FrameClock::shared().freeze(0);
    }
    // The clock is shared by the whole process, so a test that left it frozen would stop it for
    // the tests after it.
    ~PreferencesViewTest() override { kit::FrameClock::shared().unfreeze(); }

    // Returns services without an updater or defaults; the update test adds those itself. The
    // permission manager is kept as a pointer and must outlive the page built from the result.
    PreferencesPageServices services(PermissionManager& permissions) {
        PreferencesPageServices s;
        s.environment.supportAddress = "help@example.com";
        s.environment.diagnostics = {&recorder_, &store_, dir_ / "Logs/junk-removal-audit.jsonl",
                                     ""};
        s.environment.permissions = &permissions;
        // The delay is dropped and the work is kept. A test can then look at the state before the
        // timer fires and fire it by calling the stored function, without waiting.
        s.environment.after = [this](std::chrono::nanoseconds, std::function<void()> work) {
            timers_.push_back(std::move(work));
        };
        // True tells the page that the link was opened. The status line test puts in a version
        // that returns false.
        s.environment.openURL = [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
        s.environment.copyText = [this](const std::string& text) { copied_.push_back(text); };
        s.environment.revealFile = [this](const std::string& path) { revealed_.push_back(path); };
        s.environment.appVersion = [] { return AppVersion{"1.4.2", "87"}; };
        s.environment.systemVersion = [] { return std::string("Debian GNU/Linux 12"); };
        // Answers at once, within the call, with whatever chosenPath_ holds at that moment. An
        // empty optional plays the part of a cancelled panel.
        s.savePath = [this](QWidget*, const SavePanelRequest& request,
                            std::function<void(std::optional<std::string>)> chosen) {
            requests_.push_back(request);
            chosen(chosenPath_);
        };
        return s;
    }
    // Gives null when no button below root has this object name. Callers use the result unchecked,
    // so a renamed button ends the test run in a crash, not in a failed expectation.
    QAbstractButton* button(QWidget& root, const char* name) {
        return root.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    // Showing comes before the visibility checks because isVisible is false for a child of a
    // hidden window, whatever the child's own state. Processing events lets the first layout and
    // show take effect.
    void show(QWidget& page) {
        page.resize(1000, 900);
        page.show();
        QApplication::processEvents();
    }

    // The order of these three matters: members are built from the top down and destroyed from the
    // bottom up. The store needs the directory's path and the recorder holds on to the store.
    brivane::testing::TempDir dir_;
    Tier2DiagnosticsStore store_{dir_ / "Diagnostics"};
    JunkDiagnosticsRecorder recorder_{store_};
    // The probe says yes to any path, so a page built with this manager reports that access is
    // granted.
    PermissionManager granted_{[](const std::string&) { return true; }};
    std::vector<std::function<void()>> timers_;
    std::vector<std::string> opened_;
    std::vector<std::string> copied_;
    std::vector<std::string> revealed_;
    std::vector<SavePanelRequest> requests_;
    // Stays empty until a test sets a path, so the save panel counts as cancelled by default.
    std::optional<std::string> chosenPath_;
};

TEST_F(PreferencesViewTest, AccessGrantedHidesTheStepAndAPageWithoutUpdaterHasNoUpdateCard) {
    // Declared before the page so that it is destroyed after it. Once setParent has made the page
    // its child, a stage destroyed first would delete the page, which lives on the stack.
    testing::Stage stage(QSize(1000, 900));
    PreferencesView page(services(granted_));
    show(page);
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("accessTitle"))->text(),
              QStringLiteral("Full Disk Access Enabled"));
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("accessInstructions"))->isVisible());
    EXPECT_TRUE(button(page, "openSystemSettings")->isVisible());
    EXPECT_TRUE(button(page, "recheck")->isVisible());
    // services() sets no updater, so there must be no card. Both the accessor and the widget tree
    // are asked, which would also catch a card that was built but not handed out.
    EXPECT_EQ(page.selfUpdateCard(), nullptr);
    EXPECT_EQ(page.findChild<SelfUpdateSettingsCard*>(), nullptr);
    // setParent hides a widget even if it was visible, hence the second show before the picture is
    // taken.
    page.setParent(&stage);
    page.show();
    stage.show();
    QApplication::processEvents();
    testing::saveArtifact(stage.grab().toImage(), "preferences");
}

TEST_F(PreferencesViewTest, WhatNothingCouldOpenIsToldInTheStatusLine) {
    testing::Stage stage(QSize(1000, 900));
    PreferencesPageServices s = services(granted_);
    // Replaced before the services move into the page. It still records the link, so the test can
    // tell that the mail was tried before the failure was told.
    s.environment.openURL = [this](const std::string& url) {
        opened_.push_back(url);
        return false;
    };
    // Covers the settings button, which does not go through openURL above: after both clicks
    // opened_ holds one entry, and that is the mail link.
    platform::ScopedURLOpener nothingOpens([](const std::string&) { return false; });
    PreferencesView page(std::move(s));
    show(page);
    page.setParent(&stage);
    page.show();
    stage.show();
    QApplication::processEvents();
    auto* status = page.findChild<QLabel*>(QStringLiteral("statusLine"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible());

    QTest::mouseClick(button(page, "openSystemSettings"), Qt::LeftButton);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Nothing on this computer")));
    testing::saveArtifact(stage.grab().toImage(), "preferences_status_settings");

    QTest::mouseClick(button(page, "sendFeedback"), Qt::LeftButton);
    // The second failure replaces the first one's text in the same label. The address is spelled
    // out so the user can still write by hand.
    EXPECT_EQ(status->text(), QStringLiteral("No mail application could open the feedback mail. "
                                             "Write to help@example.com instead."));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(opened_[0].starts_with("mailto:help@example.com"));
    QApplication::processEvents();
    testing::saveArtifact(stage.grab().toImage(), "preferences_status_mail");
}

TEST_F(PreferencesViewTest, WithoutAccessTheStepShowsAndRecheckProbesAgain) {
    // Three things make up the state without access: a gate that guards folders, a home of the
    // test's own with a Library/Mail folder in it, and a probe that answers no. The home keeps the
    // result independent of the machine the test runs on.
    platform::ScopedPrivacyGate gate(std::make_shared<GuardingGate>());
    brivane::testing::ScopedHome home;
    home.dir().mkdir("Library/Mail");
    bool listable = false;
    // The probe captures listable by reference, so changing the variable later changes the answer
    // of this same manager.
    PermissionManager permissions([&](const std::string&) { return listable; });
    testing::Stage stage(QSize(1000, 900));
    PreferencesView page(services(permissions));
    show(page);
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("accessTitle"))->text(),
              QStringLiteral("Enable Full Disk Access"));
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("accessInstructions"))->isVisible());
    page.setParent(&stage);
    stage.show();
    page.show();
    QApplication::processEvents();
    testing::saveArtifact(stage.grab().toImage(), "preferences_without_access");

    // From here on the probe answers yes. The page was built on the earlier answer, and the click
    // makes it ask again and redraw the title and the step.
    listable = true;
    QTest::mouseClick(button(page, "recheck"), Qt::LeftButton);
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("accessTitle"))->text(),
              QStringLiteral("Full Disk Access Enabled"));
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("accessInstructions"))->isVisible());
}

TEST_F(PreferencesViewTest, ClearedShowsOnlyWhenTheDataIsGoneElseTheError) {
    testing::Stage stage(QSize(1000, 900));
    PreferencesView page(services(granted_));
    show(page);
    auto* purge = static_cast<TextButton*>(button(page, "purgeDiagnostics"));
    auto* failure = page.findChild<QLabel*>(QStringLiteral("purgeFailure"));

    // Puts a directory with something in it where the session file belongs. Removing that path as
    // a plain file fails because the directory is not empty, and unlike taking away permissions
    // this also works when the tests run as root.
    fs::create_directories(store_.sessionFilePath() + "/inside");
    QTest::mouseClick(purge, Qt::LeftButton);
    EXPECT_EQ(purge->text(), QStringLiteral("Clear diagnostic data now"));
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(
        failure->text().startsWith(QStringLiteral("Couldn't remove the diagnostic data: ")));
    // The label goes back by timer after a success. No timer here shows that the button did not
    // pass through its Cleared state on the failed attempt.
    EXPECT_TRUE(timers_.empty());

    // With the obstacle gone the same button can succeed, and the error from the first try must
    // disappear with it.
    fs::remove_all(store_.sessionFilePath());
    QTest::mouseClick(purge, Qt::LeftButton);
    EXPECT_EQ(purge->text(), QStringLiteral("Cleared"));
    EXPECT_FALSE(failure->isVisible());
    ASSERT_EQ(timers_.size(), 1u);
    // Fires the stored timer by hand, which gives the button its first text back.
    timers_[0]();
    EXPECT_EQ(purge->text(), QStringLiteral("Clear diagnostic data now"));

    QTest::mouseClick(button(page, "copyAddress"), Qt::LeftButton);
    EXPECT_EQ(copied_, std::vector<std::string>{"help@example.com"});
    // This label also changes for a while. It is read before its timer is run, so it still says
    // Copied.
    EXPECT_EQ(button(page, "copyAddress")->text(), QStringLiteral("Copied"));
}

TEST_F(PreferencesViewTest, ReviewAndExportPreviewsSavesAndClosesTheSheet) {
    recorder_.record(reportWithFailure());
    // Saving goes on in the background. Waiting here means that the export that follows finds the
    // report written.
    recorder_.waitUntilPersisted();
    testing::Stage stage(QSize(1000, 900));
    PreferencesView page(services(granted_));
    show(page);

    QTest::mouseClick(button(page, "reviewAndExport"), Qt::LeftButton);
    // The button is off while the export is being prepared, so a second click cannot start another
    // one.
    EXPECT_FALSE(button(page, "reviewAndExport")->isEnabled());
    // The sheet arrives through the main queue and not within the click, so the queue is run until
    // it is there. The ten seconds are a limit for a hung export, not a wait; the assert stops the
    // test before a null sheet is used.
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return page.sheet() != nullptr; }, 10s));
    Tier2DiagnosticsPreviewSheet* sheet = page.sheet();
    EXPECT_TRUE(sheet->showsFullLayout());
    EXPECT_TRUE(page.sheetHost()->isPresenting());
    EXPECT_NE(sheet->reportBox()->toPlainText().indexOf(
                  QStringLiteral("/home/u/Library/Caches/com.example.b")),
              -1);
    bool notable = false;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        notable |= label->text() == QStringLiteral("need attention");
    }
    EXPECT_TRUE(notable);
    // The sheet says what the file holds: the path of the item that was not removed, not
    // the paths of those that were.
    const QString report = sheet->reportBox()->toPlainText();
    EXPECT_EQ(report.indexOf(QStringLiteral("/home/u/Library/Caches/com.example.a")), -1);
    // Gathered into a set because the check is about which lines appear, not in what order or
    // which label holds them.
    std::set<QString> texts;
    for (auto* entry : sheet->findChildren<kit::ParagraphLabel*>()) {
        texts.insert(entry->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Counts and sizes of what was cleaned")));
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Real file paths of items skipped, protected or not removed")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Paths of the items that were cleaned")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Real file paths of cleaned items")));
    page.setParent(&stage);
    stage.show();
    page.show();
    QApplication::processEvents();
    testing::saveArtifact(stage.grab().toImage(), "preferences_diagnostics_export");
    // In the window at 1440 x 900 and 1600 x 1000 every text of the sheet is whole: the
    // intro is as tall as its lines at the sheet's width.
    // A window too short for the whole sheet takes the room from the report, which scrolls.
    for (const QSize size : {QSize(1248, 836), QSize(1408, 936), QSize(1248, 700)}) {
        SCOPED_TRACE(size.width());
        stage.resize(size);
        page.resize(size);
        // The sheet's texts ask for their heights once placed: a second pass lays them out.
        QApplication::processEvents();
        QApplication::processEvents();
        for (const std::string& fault : brivane::testing::textFitFaults(sheet))
            ADD_FAILURE() << fault;
        // The sheet's geometry is in its parent's coordinates. Mapping the parent's origin to the
        // page gives the offset to add, so a sheet at y 20 in a parent at y 50 is compared as y
        // 70.
        EXPECT_TRUE(page.rect().contains(
            sheet->geometry().translated(sheet->parentWidget()->mapTo(&page, QPoint()))));
        EXPECT_GE(sheet->reportBox()->height(), 100);
        testing::saveArtifact(stage.grab().toImage(), "preferences_diagnostics_export_" +
                                                          std::to_string(size.width()) + "x" +
                                                          std::to_string(size.height()));
    }

    // As tall as the window at 1440 x 900, the sheet hangs clear of the top bar's pill above
    // it and gives up report lines for it.
    stage.resize(1440, 900);
    page.resize(1440, 900);
    QApplication::processEvents();
    QApplication::processEvents();
    const QRect placed =
        sheet->geometry().translated(sheet->parentWidget()->mapTo(&page, QPoint()));
    // The clearance is asked for at both ends. QRect::bottom is the last row inside the rectangle,
    // so a sheet that ends exactly at the limit has a bottom one less than it.
    EXPECT_GE(placed.top(), kSheetClearance);
    EXPECT_LE(placed.bottom(), 900 - kSheetClearance);
    EXPECT_GE(sheet->reportBox()->height(), 100);
    for (const std::string& fault : brivane::testing::textFitFaults(sheet))
        ADD_FAILURE() << fault;
    // The keyboard's ring goes round the report's box, well clear of its text.
    kit::installFocusRing(*qApp);
    // Qt reports a focus widget only while one of the application's windows is active, so the test
    // waits for that before it moves the focus.
    stage.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage));
    // Focus first goes elsewhere by mouse, so that giving it to the report with the Tab reason is
    // a real change of focus. Setting focus on a widget that already has it would send no focus
    // event, and the ring would have nothing to follow.
    sheet->notNowButton()->setFocus(Qt::MouseFocusReason);
    sheet->reportBox()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), sheet->reportBox());
    ASSERT_NE(kit::focusRingWidget(), nullptr);
    // The ring is drawn round the box that holds the report. The report's position within that box
    // is therefore the gap between ring and text, at least 8 on the left and top.
    EXPECT_EQ(kit::focusRingWidget(), sheet->reportBox()->parentWidget());
    EXPECT_GE(sheet->reportBox()->x(), 8);
    EXPECT_GE(sheet->reportBox()->y(), 8);
    testing::saveArtifact(stage.grab().toImage(), "preferences_diagnostics_export_1440x900");
    // The file names the item that was not removed, and the note says it holds paths.
    const auto* note = sheet->findChild<QLabel*>(QStringLiteral("privacyNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text().toStdString(), diagnosticsPrivacyNote(1, "help@example.com"));

    // A cancelled panel leaves the sheet as it was.
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].suggestedFileName, QStringLiteral("brivane-diagnostics.txt"));
    EXPECT_EQ(requests_[0].message.toStdString(),
              diagnosticsSavePanelMessage(1, "help@example.com"));
    EXPECT_EQ(page.sheet(), sheet);

    // The same button now gets a path. A save writes the file, reveals it, closes the sheet and
    // empties the recorder's session reports; the last of these is what makes the next export an
    // empty one. The local sheet pointer is not used after this.
    chosenPath_ = dir_ / "saved.txt";
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(fs::exists(*chosenPath_));
    EXPECT_EQ(revealed_, std::vector<std::string>{*chosenPath_});
    EXPECT_EQ(page.sheet(), nullptr);
    EXPECT_FALSE(page.sheetHost()->isPresenting());
    EXPECT_TRUE(recorder_.sessionReports().empty());

    // The next export has nothing to save: the message alone, and Not now closes it.
    QTest::mouseClick(button(page, "reviewAndExport"), Qt::LeftButton);
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return page.sheet() != nullptr; }, 10s));
    EXPECT_FALSE(page.sheet()->showsFullLayout());
    // The short layout has no save button at all, so code that reaches for it must expect null.
    EXPECT_EQ(page.sheet()->saveButton(), nullptr);
    EXPECT_EQ(page.sheet()->findChild<QLabel*>(QStringLiteral("emptyMessage"))->text(),
              QString::fromStdString(emptyDiagnosticsMessage()));
    page.show();
    QApplication::processEvents();
    testing::saveArtifact(stage.grab().toImage(), "preferences_diagnostics_empty");
    QTest::mouseClick(page.sheet()->notNowButton(), Qt::LeftButton);
    EXPECT_EQ(page.sheet(), nullptr);

    // Escape closes the sheet as Not now does; every text on the page and sheet is plain.
    QTest::mouseClick(button(page, "reviewAndExport"), Qt::LeftButton);
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return page.sheet() != nullptr; }, 10s));
    // Lets the sheet take the keyboard focus before the key is sent to whichever widget holds it.
    QApplication::processEvents();
    // Left to guess, QLabel renders text that looks like markup as rich text. Plain text shows
    // paths and messages letter for letter.
    for (QLabel* label : page.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    for (QLabel* label : page.sheet()->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(page.sheet(), nullptr);
    EXPECT_FALSE(page.sheetHost()->isPresenting());
}

// Zero is the turning point: with 0 paths both texts say there are none, and from 1 up they say
// the file contains some. Each text is searched for both phrases, so one that said both or neither
// would fail.
TEST(DiagnosticsSheetTexts, TheNoteSaysPathsOnlyWhenTheFileNamesSome) {
    const struct {
        std::int64_t paths;
        bool saysPaths;
    } cases[] = {{0, false}, {1, true}, {12, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths);
        for (const std::string& text : {diagnosticsPrivacyNote(c.paths, "help@example.com"),
                                        diagnosticsSavePanelMessage(c.paths, "help@example.com")}) {
            EXPECT_EQ(text.find("contains file paths") != std::string::npos, c.saysPaths) << text;
            EXPECT_EQ(text.find("no file paths") != std::string::npos, !c.saysPaths) << text;
            EXPECT_TRUE(text.ends_with("help@example.com.")) << text;
        }
    }
    // One text is compared whole, since the searches above would miss a change in the words
    // between the phrases.
    EXPECT_EQ(diagnosticsPrivacyNote(1, "help@example.com"),
              "This file contains file paths from your Mac \u2014 please only send it to "
              "help@example.com.");
}

// The report loses as many pixels as the sheet has too few. For 772 available the sheet lacks 800
// - 772 = 28, so 320 becomes 292. For 500 it lacks 300, which would leave 20, and the least of 180
// holds. A report of 150 is already below that least and is neither shrunk nor stretched.
TEST(DiagnosticsSheetTexts, TheReportGivesUpWhatTheSheetLacksDownToItsLeast) {
    const struct {
        int natural, sheetNatural, available, fitted;
    } cases[] = {
        {320, 800, 900, 320},  // room to spare
        {320, 800, 772, 292},  // a 1440 x 900 window less the clearances
        {320, 800, 500, 180},  // never below the least
        {150, 600, 400, 150},  // a short report keeps its own height
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedReportHeight(c.natural, 180, c.sheetNatural, c.available), c.fitted)
            << c.available;
}

// Follows one check from click to result on the card and the menu item together, then follows the
// switch into the updater and onto disk.
TEST_F(PreferencesViewTest, TheUpdateCardFollowsTheUpdaterAndWritesTheSwitchThrough) {
    std::optional<std::function<void()>> finish;
    platform::DispatchQueue work("com.brivane.test.settings.updates");
    // Holds the check back on the work queue until the test lets it go. Without it the check could
    // end before the disabled state is looked at.
    std::binary_semaphore release(0);
    Updater updater(
        [&] {
            // Runs on the work queue, so blocking here leaves the test's own thread free. The
            // empty result means that no newer release was found.
            release.acquire();
            return std::optional<AvailableRelease>();
        },
        work);
    // Set before the page is built, so the card has to show the updater's value, and the later
    // click turns the switch on.
    updater.setAutomaticallyChecksForUpdates(false);

    PreferencesPageServices s = services(granted_);
    s.updater = &updater;
    // Declared before the page, like the updater, because the services carry plain pointers to
    // both.
    platform::UserDefaults defaults(dir_ / "defaults.plist");
    s.defaults = &defaults;
    testing::Stage stage(QSize(1000, 900));
    PreferencesView page(std::move(s));
    show(page);
    SelfUpdateSettingsCard* card = page.selfUpdateCard();
    ASSERT_NE(card, nullptr);
    page.setParent(&stage);
    stage.show();
    page.show();
    QApplication::processEvents();
    testing::saveArtifact(stage.grab().toImage(), "preferences_with_updates");
    EXPECT_TRUE(card->checkButton()->isEnabled());
    EXPECT_FALSE(card->autoCheckSwitch()->isChecked());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_NE(card->findChild<QLabel*>(QStringLiteral("currentVersion"))
                  ->text()
                  .indexOf(QStringLiteral("Current version ")),
              -1);

    QMenuBar bar;
    QMenu* menu = installApplicationMenu(&bar, &updater, {});
    QAction* item = menu->findChild<QAction*>(QStringLiteral("checkForUpdates"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Check for Updates..."));
    EXPECT_TRUE(item->isEnabled());

    // The check is now waiting on the semaphore, so the button and the menu item must both be off,
    // though the click was on the card alone.
    QTest::mouseClick(card->checkButton(), Qt::LeftButton);
    EXPECT_FALSE(card->checkButton()->isEnabled());
    EXPECT_DOUBLE_EQ(
        static_cast<QGraphicsOpacityEffect*>(card->checkButton()->graphicsEffect())->opacity(),
        0.5);
    EXPECT_FALSE(item->isEnabled());
    // Lets the check finish. Its result returns through the main queue, which has to be run before
    // the controls come back on.
    release.release();
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return card->checkButton()->isEnabled(); }, 10s));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_DOUBLE_EQ(
        static_cast<QGraphicsOpacityEffect*>(card->checkButton()->graphicsEffect())->opacity(),
        1.0);

    // Building the page and running a check by hand must not store a choice the user never made.
    EXPECT_FALSE(defaults.hasValueForKey(kAutomaticUpdateChecksKey));
    QTest::mouseClick(card->autoCheckSwitch(), Qt::LeftButton);
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    // A second object reads the same file, which shows that the value reached the disk and not
    // just the first object's memory.
    EXPECT_TRUE(
        platform::UserDefaults(dir_ / "defaults.plist").boolForKey(kAutomaticUpdateChecksKey));

    // The menu keeps its item without an updater, but nobody can choose it.
    QMenu noUpdater;
    EXPECT_FALSE(addCheckForUpdatesItem(&noUpdater, nullptr)->isEnabled());
}

}  // namespace
}  // namespace brivane::settings
