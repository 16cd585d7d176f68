/*
 * Checks the message boxes that tell the user about updates and about problems found at start-up.
 * Each test shows the notices over a stage window, waits on the Qt event loop, compares the texts
 * and buttons of the box, and clicks its first button to close it. The update tests replace the
 * release lookup with a lambda, so the case itself fixes the outcome of a check.
 */
#include "app/settings/window_notices.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <string>
#include <vector>

#include "app/core/self_updater.h"
#include "app/core/startup_notices.h"
#include "app/kit/frame_clock.h"
#include "platform/core/error.h"
#include "settings_test_support.h"

namespace brivane::settings {
namespace {

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so only a wait
// that fails lasts the full ten seconds.
constexpr int kPatienceMs = 10'000;

// findChildren searches recursively, so a box parented to a host widget inside the window is found
// too. Hidden boxes are skipped, so one that is closed but not yet deleted is not taken for an
// open alert. Returns null when none is visible.
QMessageBox* openAlertOn(QWidget& window) {
    for (auto* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

QStringList buttonTexts(QMessageBox* box) {
    QStringList texts;
    for (auto* button : box->buttons()) {
        texts << button->text();
    }
    return texts;
}

// The window with its alert over it, as the user sees them.
void savePicture(QWidget& window, QMessageBox* box, const std::string& name) {
    // The alert is a separate window and is missing from a grab of the stage, so the two are
    // grabbed apart and joined.
    QImage picture = window.grab().toImage();
    const QImage alert = box->grab().toImage();
    QPainter painter(&picture);
    // Centred across and 80 down from the top: on a 900 wide picture, a 400 wide alert starts at x
    // = 250.
    painter.drawImage((picture.width() - alert.width()) / 2, 80, alert);
    painter.end();
    testing::saveArtifact(picture, name);
}

class WindowNoticesTest : public ::testing::Test {
  protected:
    WindowNoticesTest() {
        kit::FrameClock::shared().freeze(0);
        // Buttons as the application's dark appearance draws them (an alert is a window
        // of its own and takes the application's palette).
        QPalette palette = previousPalette_;
        palette.setColor(QPalette::Button, QColor(0x1e, 0x1e, 0x22).lighter(120));
        QApplication::setPalette(palette);
        window_.show();
    }
    // Clock and palette belong to the whole process and outlive the fixture, so both are put back
    // for the tests that follow.
    ~WindowNoticesTest() override {
        QApplication::setPalette(previousPalette_);
        kit::FrameClock::shared().unfreeze();
    }

    // Made before any widget.
    QApplication& application_ = testing::application();
    // Members are initialised in the order of declaration, so this reads the palette after
    // application() has set it and before the constructor body changes the button colour.
    QPalette previousPalette_ = QApplication::palette();
    testing::Stage window_{QSize(900, 560)};
    // Updaters that use this queue are locals of the test bodies, so they are gone before the
    // queue is destroyed.
    platform::DispatchQueue work_{"com.brivane.test.settings.notices"};
};

// A check the user asked for ends in a notice even when it finds nothing or fails. In the failing
// case the lookup throws, and the text of the exception is expected unchanged as the message.
TEST_F(WindowNoticesTest, EachCheckTheUserAskedForSaysWhatItFound) {
    const struct {
        const char* name;
        ReleaseLookup lookup;
        QString title;
        QString message;
        QStringList buttons;
        std::vector<std::string> opened;  // after the first button
    } cases[] = {
        {"update_notice_available",
         [] {
             return std::optional(
                 AvailableRelease{"9.9.9", "https://brivane.com/notes/9.9.9", {"brivane.com"}});
         },
         "A new version of Brivane is available",
         "Brivane 9.9.9 is available. You have version 1.4.2. Its release notes: "
         "https://brivane.com/notes/9.9.9",
         {"View Release Notes", "Later"},
         {"https://brivane.com/notes/9.9.9"}},
        // A download is never handed to the opener; the notice still tells.
        {"update_notice_download_only",
         [] {
             return std::optional(AvailableRelease{
                 "9.9.9", "https://brivane.com/Brivane-9.9.9-x86_64.AppImage", {"brivane.com"}});
         },
         "A new version of Brivane is available",
         "Brivane 9.9.9 is available. You have version 1.4.2.",
         {"OK"},
         {}},
        {"update_notice_up_to_date",
         [] { return std::optional<AvailableRelease>(); },
         "You're up to date",
         "Brivane 1.4.2 is the newest version available.",
         {"OK"},
         {}},
        {"update_notice_failed",
         []() -> std::optional<AvailableRelease> {
             throw Error("The update feed could not be read: Could not resolve host: brivane.com");
         },
         "Couldn't check for updates",
         "The update feed could not be read: Could not resolve host: brivane.com",
         {"OK"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Updater updater(c.lookup, work_);
        std::vector<std::string> opened;
        // Declared after the updater and the list of opened addresses, so it is destroyed before
        // them at the end of each case, while what its notices refer to still exists.
        QWidget host(&window_);
        installUpdateCheckNotices(&host, updater, "1.4.2", [&](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        updater.checkForUpdates();
        QMessageBox* box = nullptr;
        // The condition also stores the box it finds, so the box checked below is the one that
        // ended the wait. On a timeout ASSERT leaves the test before the null pointer is used.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (box = openAlertOn(window_)) != nullptr; }, kPatienceMs));
        EXPECT_EQ(box->text(), c.title);
        EXPECT_EQ(box->informativeText(), c.message);
        EXPECT_EQ(buttonTexts(box), c.buttons);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        savePicture(window_, box, c.name);
        EXPECT_TRUE(opened.empty());  // nothing opens unasked
        box->buttons().front()->click();
        EXPECT_EQ(opened, c.opened);
        // Lets events queued by the click run before the next case looks for a visible alert.
        QApplication::processEvents();
    }
}

TEST_F(WindowNoticesTest, TheAutomaticCheckSpeaksOnlyOfANewerVersion) {
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer);
        // Atomic because the lookup is given a work queue and may set this from another thread
        // while the test polls it.
        std::atomic<bool> asked{false};
        StandardUpdaterController controller(
            true,
            [&] {
                asked = true;
                // The release has no notes address, so the message expected below ends after the
                // versions.
                return newer ? std::optional(AvailableRelease{"9.9.9", "", {}})
                             : std::optional<AvailableRelease>();
            },
            [](Updater& updater) { updater.setAutomaticallyChecksForUpdates(true); }, work_);
        QWidget host(&window_);
        installUpdateCheckNotices(&host, controller.updater(), "1.4.2", {});
        // Both conditions are needed: asked shows that the lookup was reached, and
        // canCheckForUpdates that the updater is ready again. With the second alone the wait could
        // end before the check began, and the missing box would prove nothing.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return asked.load() && controller.updater().canCheckForUpdates(); },
            kPatienceMs));
        QMessageBox* box = openAlertOn(window_);
        EXPECT_EQ(box != nullptr, newer);
        if (box != nullptr) {
            EXPECT_EQ(box->informativeText(),
                      QStringLiteral("Brivane 9.9.9 is available. You have version 1.4.2."));
            box->buttons().front()->click();
            QApplication::processEvents();
        }
    }
}

// Title and message are compared with the notice that startupNotice returned, so this test pins
// how the box shows a notice and not its wording.
TEST_F(WindowNoticesTest, TheStartUpNoticeShowsOnceOverTheWindow) {
    ScanRecordStore full;
    full.failure = ModelStoreFailure::noSpace;
    ScanRecordStore newer;
    newer.failure = ModelStoreFailure::newerVersion;
    // Left at its defaults, so in its cases the findings are what calls for a notice. The full and
    // newer stores stand with empty findings, except in the last case, which has both.
    ScanRecordStore fine;
    const std::string keptSettings =
        "/home/u/Library/Preferences/com.brivane.mac.unreadable-20261217-093000.plist";
    const struct {
        const char* name;
        ScanRecordStore store;
        StartupFindings findings;
    } cases[] = {
        {"startup_notice_settings_reset", fine, {{keptSettings}, {}, std::nullopt}},
        {"startup_notice_disk_full", full, {}},
        {"startup_notice_store_newer", newer, {}},
        {"startup_notice_settings_not_read",
         fine,
         {{},
          {},
          "Could not open /home/u/Library/Preferences/com.brivane.mac.plist: Too many open "
          "files"}},
        {"startup_notice_two_starts_kept_files",
         newer,
         {{"/home/u/Library/Preferences/com.brivane.mac.unreadable-20261216-080000.plist",
           keptSettings},
          {"/home/u/Library/Application Support/Brivane/default.unreadable-20261217-093000.store"},
          std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto notice = startupNotice(c.store, c.findings);
        ASSERT_TRUE(notice);
        QMessageBox* box = showStartupNotice(&window_, *notice);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, kPatienceMs));
        EXPECT_EQ(box->text().toStdString(), notice->title);
        EXPECT_EQ(box->informativeText().toStdString(), notice->message);
        EXPECT_EQ(buttonTexts(box), QStringList{"OK"});
        savePicture(window_, box, c.name);
        box->buttons().front()->click();
        QApplication::processEvents();
        EXPECT_EQ(openAlertOn(window_), nullptr);
    }
}

}  // namespace
}  // namespace brivane::settings
