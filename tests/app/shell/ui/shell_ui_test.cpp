/*
 * Drives the shell's widgets as a user would and checks what they show, by reading their state,
 * their texts and the pixels they paint. Most tests build a router, hand-set modules and a
 * controller, put the widget on a dark stage and then let it come to rest. Time comes from the
 * shared frame clock, which the fixture freezes, so animations move only when a test advances it
 * and two grabs at one moment can be compared exactly. Changes posted to the event loop show up
 * only after events are processed, so the order of advancing, processing and grabbing matters
 * throughout. Some pictures are also saved as artifacts for a person to look at.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <filesystem>

#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/paragraph_label.h"
#include "app/shell/manual_scheduler.h"
#include "app/shell/shell_chrome.h"
#include "app/shell/shell_test_doubles.h"
#include "app/shell/ui/ambient_background_view.h"
#include "app/shell/ui/dashboard_pager_view.h"
#include "app/shell/ui/feature_dashboard_content_view.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/parallax_image_view.h"
#include "app/shell/ui/permission_guide.h"
#include "app/shell/ui/shell_widgets.h"
#include "app/shell/ui/sidebar_view.h"
#include "app/shell/ui/top_bar_view.h"
#include "platform/process/workspace.h"
#include "support/temp_dir.h"
#include "support_qt/pixel_compare.h"
#include "support_qt/qt_application.h"

namespace brivane::shell::ui {
namespace {

using testing::FakeAccess;
using testing::FakeModules;
using testing::GuardingGate;

// Qt needs an application object before the first widget is made. The Fusion style keeps the
// drawing of standard controls independent of the desktop's native style.
QApplication& application() {
    return brivane::testing::qtApplication(
        [](QApplication&) { QApplication::setStyle(QStringLiteral("Fusion")); });
}

// Grabs the widget as it is now, so call it once the widget has settled. A picture that can't be
// written fails the test but lets it run on.
void saveArtifact(QWidget& widget, const std::string& name) {
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(
        widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
}

// A dark window-like ground for widgets drawn over the window's background.
void darken(QWidget& stage) {
    QPalette palette = stage.palette();
    palette.setColor(QPalette::Window, QColor(0x1a, 0x10, 0x30));
    // palette() gave a copy, so the change counts only once it is set back; the fill flag is what
    // makes a child widget paint the Window colour.
    stage.setPalette(palette);
    stage.setAutoFillBackground(true);
}

// Brings widgets to rest by taking turns: events may start an animation, the clock runs it on, and
// its end may queue more events. Four rounds move the clock on by four seconds in all.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        kit::FrameClock::shared().advance(1.0);
    }
    // Delivers what the last advance queued, such as a repaint.
    QApplication::processEvents();
}

class ShellUiTest : public ::testing::Test {
  protected:
    // The clock is shared by the whole process, so it is frozen for each test and released in the
    // destructor; otherwise real time would leak into the pixel comparisons, or the freeze into
    // other tests.
    ShellUiTest() {
        application();
        kit::FrameClock::shared().freeze(500);
    }
    ~ShellUiTest() override { kit::FrameClock::shared().unfreeze(); }
};

// The title sits on the bar's centre line with the dry-run badge as without it; only where
// the badge would lie under it does it move right, and never past the trailing margin.
TEST(TopBarLayout, TheTitleIsCentredWhateverTheBadgeDoes) {
    const QSizeF title(130, 20);
    const QSizeF badge(113, 22);
    // The badge ends at 24 + 113 = 137. At width 1528 the centred title starts at 699 and at 1128
    // at 499, both clear of it. At 360 it would start at 115, under the badge, so it moves to 137
    // plus the spacing. At 250 it starts there too and is cut to what is left before the margin of
    // 24.
    const struct {
        const char* what;
        QSizeF bar;
        std::optional<QSizeF> badge;
        double titleLeft;
        double titleWidth;
    } cases[] = {
        {"no badge", {1528, 48}, std::nullopt, (1528 - 130) / 2.0, 130},
        {"a badge", {1528, 48}, badge, (1528 - 130) / 2.0, 130},
        {"a badge at the smallest window", {1128, 48}, badge, (1128 - 130) / 2.0, 130},
        {"a bar so narrow the centre lies under the badge",
         {360, 48},
         badge,
         24 + 113 + kTopBarSpacing,
         130},
        {"a bar too narrow for the whole title",
         {250, 48},
         badge,
         24 + 113 + kTopBarSpacing,
         250 - 24 - (24 + 113 + kTopBarSpacing)},
    };
    for (const auto& c : cases) {
        const TopBarLayout layout = topBarLayout(c.bar, c.badge, title);
        EXPECT_DOUBLE_EQ(layout.title.left(), c.titleLeft) << c.what;
        EXPECT_DOUBLE_EQ(layout.title.width(), c.titleWidth) << c.what;
        EXPECT_LE(layout.title.right(), c.bar.width() - kTopBarSideMargin) << c.what;
        // Both centred between the margins above and below.
        EXPECT_DOUBLE_EQ(layout.title.center().y(), (16 + c.bar.height() - 8) / 2) << c.what;
        if (c.badge) {
            // At height 48 the badge's top is (16 + 48 - 8 - 22) / 2 = 17, so its middle is at 28,
            // the same line as the title's.
            EXPECT_EQ(layout.badge, QRectF(QPointF(24, (16 + c.bar.height() - 8 - 22) / 2), badge))
                << c.what;
            EXPECT_GE(layout.title.left(), layout.badge.right() + kTopBarSpacing) << c.what;
        } else {
            EXPECT_TRUE(layout.badge.isEmpty()) << c.what;
        }
    }
    // The taller of the two sets the height: 46 with the badge of 22, 44 with the title of 20
    // alone.
    EXPECT_DOUBLE_EQ(topBarHeight(badge, title), 16 + 22 + 8);
    EXPECT_DOUBLE_EQ(topBarHeight(std::nullopt, title), 16 + 20 + 8);
}

TEST_F(ShellUiTest, TheSidebarIsBlackAtHalfWithTheThinMaterialOverIt) {
    // It carries no text: its material keeps its own strength, with no legible floor.
    QWidget stage;
    stage.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    stage.setPalette(palette);
    stage.resize(72, 700);
    AppRouter router;
    auto* sidebar = new SidebarView(router, {}, {}, &stage);
    sidebar->setGeometry(0, 0, 72, 700);
    stage.show();
    QApplication::processEvents();
    // The format has no alpha, so the pixel read below is the finished mix of sidebar and white
    // stage, not the sidebar's own translucent colour.
    QImage image(stage.size(), QImage::Format_RGB32);
    stage.render(&image);
    image.save(QString::fromStdString(
        (std::filesystem::path(BRIVANE_TEST_ARTIFACTS) / "shell_sidebar_on_white.png").string()));
    // Between two entries, over white: black 0.45, then the tint (0.11, 0.11, 0.13) at 0.35.
    const double expected = 1 - (0.55 * (1 - 0.35) + 0.35 * 0.11);
    // x = 36 is the middle of the 72 wide bar. The expected darkness is 1 - (0.55 * 0.65 + 0.0385)
    // = 0.604, so anything from about 0.564 to 0.644 passes.
    const double darkness = 1 - QColor(image.pixel(36, 450)).redF();
    EXPECT_NEAR(darkness, expected, 0.04);
}

TEST_F(ShellUiTest, TheBannerFollowsAccessUnlessForced) {
    brivane::testing::ScopedHome home;
    home.dir().mkdir("Library/Safari");
    // With this gate and the folder just made, the answer of a probe is whatever access.granted
    // holds, on any platform the test runs on.
    platform::ScopedPrivacyGate gate(std::make_shared<GuardingGate>());
    FakeAccess access;
    PermissionManager permissions(access.check());

    struct Case {
        bool granted;
        bool forced;
        bool shown;
        const char* name;
    };
    // The strip shows when access is missing or when it is forced. The cases cover all four pairs;
    // a null name means that no picture is saved for it.
    const Case cases[] = {{false, false, true, "shell_fda_banner"},
                          {true, false, false, nullptr},
                          {true, true, true, "shell_fda_banner_forced"},
                          {false, true, true, nullptr}};
    for (const auto& c : cases) {
        *access.granted = c.granted;
        // Setting the flag changes nothing by itself; the manager learns of it at this probe,
        // which must come before the banner is built.
        permissions.checkFullDiskAccess();
        QWidget stage;
        stage.resize(760, 90);
        darken(stage);
        auto* banner = new FullDiskAccessBanner(permissions, c.forced, &stage);
        banner->setGeometry(10, 10, 740, 70);
        stage.show();
        settle();
        EXPECT_EQ(banner->isStripShown(), c.shown) << c.granted << c.forced;
        if (c.name != nullptr) {
            saveArtifact(stage, c.name);
        }
    }

    // Access arriving while the banner shows hides it at the next probe; "Recheck" probes.
    *access.granted = false;
    permissions.checkFullDiskAccess();
    FullDiskAccessBanner banner(permissions, false);
    banner.show();
    settle();
    EXPECT_TRUE(banner.isStripShown());
    *access.granted = true;
    // No events are processed between the click and the check, so the probe and the hiding must
    // both happen within the click itself.
    QTest::mouseClick(banner.recheckButton(), Qt::LeftButton);
    EXPECT_FALSE(banner.isStripShown());
}

TEST_F(ShellUiTest, TheGuidesButtonsCallOnlyTheirActions) {
    brivane::testing::ScopedHome home;
    FakeAccess access;
    PermissionManager permissions(access.check());
    // Counting, rather than noting that a call came, also catches a button that fires twice or
    // sets off the other action.
    int closes = 0;
    int rechecks = 0;
    PermissionGuideOverlay overlay(
        permissions, [&] { ++closes; }, [&] { ++rechecks; });
    overlay.resize(576, 640);
    // The pulse belongs to a guide on screen: it must be off before show() and on after it.
    EXPECT_FALSE(overlay.guide()->isPulsing());
    overlay.show();
    settle();
    EXPECT_TRUE(overlay.guide()->isPulsing());
    QTest::mouseClick(overlay.guide()->recheckButton(), Qt::LeftButton);
    EXPECT_EQ(rechecks, 1);
    EXPECT_EQ(closes, 0);
    QTest::mouseClick(overlay.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(rechecks, 1);
    // The settings button opens the pane and nothing else.
    std::vector<std::string> opened;
    // Takes the place of the real opener, so that no settings pane opens during the test; it must
    // be in place before the clicks below. Returning true reports the address as opened.
    platform::ScopedURLOpener opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    QTest::mouseClick(overlay.guide()->openSettingsButton(), Qt::LeftButton);
    // Forced, so the strip and its grant button are there to be clicked whatever the probe has
    // found.
    FullDiskAccessBanner banner(permissions, true);
    banner.show();
    settle();
    QTest::mouseClick(banner.grantButton(), Qt::LeftButton);
    // The parentheses build a vector of two equal addresses: one from the guide's button and one
    // from the banner's.
    EXPECT_EQ(opened, (std::vector<std::string>(2, PermissionManager::fullDiskAccessSettingsURL)));
    // Both counts still stand at one, so opening the settings neither closed the guide nor probed
    // again.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(rechecks, 1);
    saveArtifact(overlay, "shell_permission_guide_card");
}

// The button alone on a dark stage of its size, shown and at rest.
HeroActionButton* showHero(QWidget& stage, HeroActionController& controller) {
    stage.resize(HeroActionButton::kWidth, HeroActionButton::kHeight);
    darken(stage);
    // The stage owns the button and deletes it, so the returned pointer must not outlive the
    // stage.
    auto* button = new HeroActionButton(controller, &stage);
    stage.show();
    settle();
    return button;
}

TEST_F(ShellUiTest, TheHeroLooksAsItsControllerSays) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    FakeModules fakes;
    HeroActionController controller(router, fakes.modules());
    for (ThemeColor theme :
         {ThemeColor::smartCare, ThemeColor::systemJunk, ThemeColor::performance}) {
        // Set before the button is made, so it starts in this theme and no fade from the last one
        // can colour the sample.
        router.setCurrentTheme(theme);
        QWidget stage;
        HeroActionButton* button = showHero(stage, controller);
        EXPECT_EQ(button->text(), QStringLiteral("Scan"));
        EXPECT_TRUE(button->isEnabled());
        saveArtifact(stage, "shell_hero_" + std::to_string(static_cast<int>(theme)));
        // The centre of the core takes the theme's core colour, lit; the corner stays dark.
        const QImage image = stage.grab().toImage();
        // The frame's centre is in the button's coordinates; they serve for the grab too because
        // the button sits at the stage's origin.
        const QColor centre = image.pixel(static_cast<int>(button->frameRect().center().x()),
                                          static_cast<int>(button->frameRect().center().y()) + 30);
        // Saturation runs from 0 to 255 and a grey has 0, so this fails if the core is left dark
        // grey or white.
        EXPECT_GT(centre.saturation(), 100);
    }
    // Cleaning: disabled and dimmed.
    router.setCurrentTheme(ThemeColor::smartCare);
    // The cleaning look is checked with both set: the router in its scanning state and the scanner
    // in its cleaning phase.
    router.setCurrentState(AppState::scanning);
    fakes.scanner->set(SmartCarePhase::cleaning);
    HeroActionButton button(controller);
    button.show();
    settle();
    EXPECT_EQ(button.text(), QStringLiteral("Cleaning\u2026"));
    EXPECT_FALSE(button.isEnabled());
    // Only the drawn frame takes taps.
    EXPECT_FALSE(button.rect().adjusted(0, 0, 0, -HeroActionButton::kFrameHeight).isEmpty());
}

// The hero on a dark stage, tapped; the question it raises, if any.
QMessageBox* tapHeroForItsQuestion(HeroActionController& controller, QWidget& stage) {
    stage.resize(640, 420);
    darken(stage);
    auto* button = new HeroActionButton(controller, &stage);
    stage.show();
    settle();
    // The place is given because a click without one lands in the middle of the whole widget, and
    // only the drawn frame takes taps.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->frameRect().center().toPoint());
    settle();
    // The search goes through all the stage's descendants by object name and gives null when no
    // question was raised, so callers must check it. The box lives no longer than the stage.
    return stage.findChild<QMessageBox*>(QStringLiteral("scanConflictAlert"));
}

TEST_F(ShellUiTest, AfterAFinishedSmartCareTheHerosQuestionSaysItsResultsGo) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    FakeModules fakes;
    HeroActionController controller(router, fakes.modules());
    // The user stands on the junk page while Smart Care is done: nothing runs, but its results
    // would be lost, and that is enough to raise the question.
    router.setCurrentState(AppState::junkCleanup);
    router.setSelectedSidebarItem(AppSidebarItem::systemJunk);
    fakes.scanner->set(SmartCarePhase::done);
    QWidget stage;
    QMessageBox* alert = tapHeroForItsQuestion(controller, stage);
    // Stops the test here, since the lines below follow the pointer.
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Clear the Smart Care results?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Smart Care has finished. Its results will be cleared to start "
                             "this scan."));
    QStringList buttons;
    for (QAbstractButton* choice : alert->buttons())
        buttons << choice->text();
    // Looks the texts up wherever they stand, as the order of a message box's buttons differs
    // between platforms.
    EXPECT_TRUE(buttons.contains(QStringLiteral("Clear Results")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Cancel")));
    saveArtifact(*alert, "shell_hero_question_after_finished_smart_care");
    // Escape keeps the finished results.
    QTest::keyClick(alert, Qt::Key_Escape);
    settle();
    // Dismissing must also drop the controller's pending question, not just close the box.
    EXPECT_FALSE(controller.pendingScanConflict());
    // set() on a fake writes no entry, so an empty log means that no stop, reset or scan was asked
    // of any module.
    EXPECT_TRUE(fakes.log->empty());
}

// Where nothing of the other side scans, the alert says what confirming closes or clears.
TEST_F(ShellUiTest, WhereNothingScansTheHerosQuestionSaysWhatConfirmingDoes) {
    struct Case {
        const char* artifact;
        SmartCarePhase scanner;
        ModuleState junk;
        AppSidebarItem selected;
        const char* title;
        const char* message;
        const char* confirm;
    };
    // The two directions of the conflict: a module's scan asked for while Smart Care holds the
    // screen, and Smart Care asked for while the junk module holds results.
    const Case cases[] = {
        {"shell_hero_question_smart_care_waiting_for_access", SmartCarePhase::permissionRequired,
         ModuleState::idle, AppSidebarItem::clutter, "Close Smart Care?",
         "Smart Care is waiting for Full Disk Access and is not scanning. It will be closed to "
         "start this scan.",
         "Close Smart Care"},
        {"shell_hero_question_module_in_review", SmartCarePhase::idle, ModuleState::review,
         AppSidebarItem::smartCare, "Clear the other module\u2019s results?",
         "The other module has finished its scan. Its results will be cleared to start Smart "
         "Care.",
         "Clear Results"},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure inside the loop, including those whose message
        // doesn't name it.
        SCOPED_TRACE(c.artifact);
        // Everything is built anew for each case, so neither a pending question nor a log entry
        // carries over.
        AppRouter router{std::vector<std::string>{"brivane"}};
        FakeModules fakes;
        HeroActionController controller(router, fakes.modules());
        router.setCurrentState(AppState::dashboard);
        router.setSelectedSidebarItem(c.selected);
        // Both sides are set in every case; the one given as idle is simply left as it began.
        fakes.scanner->set(c.scanner);
        fakes.junk->set(c.junk);
        QWidget stage;
        QMessageBox* alert = tapHeroForItsQuestion(controller, stage);
        ASSERT_NE(alert, nullptr);
        // The expected texts hold characters beyond ASCII, such as the curly apostrophe, so they
        // are read as UTF-8.
        EXPECT_EQ(alert->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(alert->informativeText(), QString::fromUtf8(c.message));
        QStringList buttons;
        for (QAbstractButton* choice : alert->buttons())
            buttons << choice->text();
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.confirm)));
        saveArtifact(*alert, c.artifact);
        QTest::keyClick(alert, Qt::Key_Escape);
        settle();
        // Nothing may have been closed or cleared: the question was only raised and then dismissed
        // with Escape.
        EXPECT_TRUE(fakes.log->empty());
    }
}

// The aura is drawn at a quarter of the resolution: at moments all round its turn and
// breath, in themes of every hue, no pixel of the button is more than a few levels of 255
// from the button drawn at half of it.
TEST_F(ShellUiTest, TheHerosAuraDrawnSmallLooksAsDrawnAtHalfTheResolution) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    FakeModules fakes;
    HeroActionController controller(router, fakes.modules());
    for (ThemeColor theme : {ThemeColor::smartCare, ThemeColor::performance, ThemeColor::radar}) {
        router.setCurrentTheme(theme);
        QWidget stage;
        HeroActionButton* button = showHero(stage, controller);
        // Each step adds to the ones before, so within a theme the grabs are taken 0, 1.7, 7.0 and
        // 18.9 seconds after the button came to rest.
        for (const double moment : {0.0, 1.7, 5.3, 11.9}) {
            kit::FrameClock::shared().advance(moment);
            QApplication::processEvents();
            const QImage small = stage.grab().toImage();
            // The clock stands still between the two grabs, so the scale of the aura is the only
            // thing that differs.
            button->setAuraDownscale(2);
            const QImage half = stage.grab().toImage();
            // Put back for the next moment, whose first grab must be at the normal scale again.
            button->setAuraDownscale(HeroActionButton::kAuraDownscale);
            // Guards the check below: if setAuraDownscale had no effect, the two pictures would be
            // equal and the limit would pass without proving anything.
            EXPECT_NE(small, half) << static_cast<int>(theme) << " " << moment;
            EXPECT_LE(brivane::testing::largestChannelDifference(small, half), 6)
                << static_cast<int>(theme) << " " << moment;
        }
    }
}

TEST_F(ShellUiTest, TheParallaxPictureFollowsThePointerAndRestsWhenItLeaves) {
    ParallaxImageView view("SmartCare_IntroAppearance");
    view.resize(420, 360);
    view.show();
    settle();
    QTest::mouseMove(&view, QPoint(419, 180));
    // Built by hand to put the pointer exactly on the right edge, x = 420, which a whole pixel
    // inside the view (419 at most) can't reach. Halfway down, at y = 180, the vertical factor
    // should be 0.
    QMouseEvent move(QEvent::MouseMove, QPointF(420, 180), QPointF(420, 180), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    settle();
    EXPECT_TRUE(view.isHovering());
    EXPECT_NEAR(view.displayedFactors().nx, 1, 0.01);
    EXPECT_NEAR(view.displayedFactors().ny, 0, 0.01);
    // Sent directly, so the result doesn't hang on where the real pointer is.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    settle();
    EXPECT_FALSE(view.isHovering());
    // The last place is kept after leaving; the picture comes to rest because the hovering has
    // ended, not because the place was reset.
    EXPECT_EQ(view.mouseLocation(), QPointF(420, 180));
    EXPECT_NEAR(view.displayedFactors().nx, 0, 0.01);
}

TEST_F(ShellUiTest, ThePagerSlidesByTheSidebarOrderOneTurnLater) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    DashboardPagerView pager(router, {});
    pager.resize(1248, 760);
    pager.show();
    settle();
    EXPECT_EQ(pager.displayedSidebarItem(), AppSidebarItem::smartCare);
    router.setSelectedSidebarItem(AppSidebarItem::clutter);
    // Not yet: the page follows on the next turn, its direction already set.
    EXPECT_EQ(pager.displayedSidebarItem(), AppSidebarItem::smartCare);
    EXPECT_EQ(pager.currentPageDirection(), PagerDirection::forward);
    settle();
    EXPECT_EQ(pager.displayedSidebarItem(), AppSidebarItem::clutter);
    router.setSelectedSidebarItem(AppSidebarItem::systemJunk);
    // Direction comes from the two entries' places in the sidebar: systemJunk stands before
    // clutter, so going there is backward.
    EXPECT_EQ(pager.currentPageDirection(), PagerDirection::backward);
    // A second choice before the first was shown. Only events processed in settle() turn the page,
    // so the pager must end at the last choice.
    router.setSelectedSidebarItem(AppSidebarItem::residualRadar);
    settle();
    EXPECT_EQ(pager.displayedSidebarItem(), AppSidebarItem::residualRadar);
    // Looked up after settling, because the page is replaced on a turn and an older pointer would
    // belong to the page that left.
    auto* title = pager.currentPage()->findChild<QLabel*>(QStringLiteral("dashboardTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Smart Care"));
}

// A landing page on a dark, pager-sized stage, laid out.
FeatureDashboardContentView* showLanding(QWidget& stage, const FeatureDashboardContent& content) {
    stage.resize(1248, 760);
    darken(stage);
    auto* page = new FeatureDashboardContentView(content, nullptr, true, nullptr, &stage);
    // There is no layout on the stage, so the page must be given its size by hand.
    page->setGeometry(stage.rect());
    stage.show();
    settle();
    return page;
}

TEST_F(ShellUiTest, LandingPagesShowEveryCapabilityWholeAndEveryTextAsWritten) {
    for (AppSidebarItem item :
         {AppSidebarItem::smartCare, AppSidebarItem::systemJunk, AppSidebarItem::performance,
          AppSidebarItem::applications, AppSidebarItem::clutter}) {
        const FeatureDashboardContent content = dashboardContent(item);
        QWidget stage;
        auto* page = showLanding(stage, content);
        if (item == AppSidebarItem::applications) {
            saveArtifact(stage, "shell_landing_applications");
        }
        for (const auto& capability : content.capabilities) {
            QLabel* label = nullptr;
            // The label is found by its exact text, so a capability that was shortened or reworded
            // on the page counts as missing.
            for (auto* candidate : page->findChildren<QLabel*>()) {
                if (candidate->text() == QString::fromStdString(capability.text)) {
                    label = candidate;
                }
            }
            ASSERT_NE(label, nullptr) << capability.text;
            // Nothing cut: the label has all the room its text needs.
            EXPECT_GE(label->width(), label->sizeHint().width()) << capability.text;
            // Measured from the font as well, so that a size hint which is itself too small can't
            // hide a cut text.
            EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()))
                << capability.text;
        }
        for (auto* label : page->findChildren<QLabel*>()) {
            // A QLabel left to itself guesses the format from its text and would turn tags into
            // formatting, so every label must be set to plain text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }

    // Texts that rich text would change show as they are written.
    FeatureDashboardContent tagged = dashboardContent(AppSidebarItem::applications);
    // Starts from a real page's content and replaces just the texts, so the page is laid out as
    // usual.
    tagged.title = "<b>x</b>";
    tagged.subtitle = "<i>y</i> & <img src=\"z.png\">";
    tagged.capabilities = {{"app.fill", "<b>x</b>"}};
    QWidget stage;
    auto* page = showLanding(stage, tagged);
    saveArtifact(stage, "shell_landing_plain_text");
    auto* title = page->findChild<QLabel*>(QStringLiteral("dashboardTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("<b>x</b>"));
    // text() gives back the tags even from a label that hides them, so the width is checked too:
    // drawn as rich text, only the x would need room.
    EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(title->text()));
    auto* subtitle = page->findChild<kit::ParagraphLabel*>(QStringLiteral("dashboardSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    // The lines are joined again with blanks, so the check holds wherever the paragraph breaks.
    EXPECT_EQ(subtitle->lines(subtitle->width()).join(' '),
              QStringLiteral("<i>y</i> & <img src=\"z.png\">"));
    EXPECT_EQ(subtitle->lineSpacing(), 4);
    QLabel* plain =
        makeLabel(QStringLiteral("<b>x</b>"), 16, FontWeight::semibold, Qt::white, &stage);
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    // The same proof for makeLabel alone: a hint measured from formatted text would leave out the
    // width of the tags.
    EXPECT_GE(plain->sizeHint().width(),
              QFontMetrics(plain->font()).horizontalAdvance(QStringLiteral("<b>x</b>")));
}

TEST_F(ShellUiTest, TheBackgroundCrossFadesToANewTheme) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    AmbientBackgroundView background(router);
    background.resize(600, 400);
    background.show();
    settle();
    const QColor before = background.displayedColors()[0];
    router.setCurrentTheme(ThemeColor::systemJunk);
    // Stops the clock partway through the fade, where the first colour must have left its old
    // value already.
    kit::FrameClock::shared().advance(0.75);
    const QColor middle = background.displayedColors()[0];
    EXPECT_NE(middle, before);
    // Four more seconds take the fade to its end, where the colour must be exactly the new theme's
    // and not just close to it.
    settle();
    EXPECT_EQ(background.displayedColors()[0], kit::hexColor("001F0E"));
}

// The field is worked out small and scaled up: the picture is opaque and smooth, with no
// seam between the cells it was scaled from nor a colour out of its lane. Its glows stand
// where the first paint found them however the clock runs on, and move when placed anew.
TEST_F(ShellUiTest, TheGlowFieldIsSmoothEverywhereAndStandsStill) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    AmbientBackgroundView background(router);
    background.resize(603, 397);  // not a multiple of the cells
    background.show();
    settle();
    // In this format each pixel is one QRgb, which makes the casts of the scan lines below valid
    // and keeps alpha readable.
    const QImage picture = background.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int steepest = 0;
    int lowest = 255;
    int highest = 0;
    // Compares each pixel with its right and lower neighbour. In the last column and row std::min
    // gives the pixel itself, a difference of 0, so nothing is read outside the picture.
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const auto* next = reinterpret_cast<const QRgb*>(
            picture.constScanLine(std::min(y + 1, picture.height() - 1)));
        for (int x = 0; x < picture.width(); ++x) {
            ASSERT_EQ(qAlpha(line[x]), 255);
            const QRgb right = line[std::min(x + 1, picture.width() - 1)];
            // The shifts pick red, green and blue out of a QRgb. Each channel is compared alone,
            // so a jump in one can't be evened out by the others.
            for (const int shift : {16, 8, 0}) {
                const auto channel = [shift](QRgb pixel) { return (pixel >> shift) & 0xff; };
                steepest = std::max({steepest,
                                     std::abs(static_cast<int>(channel(line[x])) -
                                              static_cast<int>(channel(right))),
                                     std::abs(static_cast<int>(channel(line[x])) -
                                              static_cast<int>(channel(next[x])))});
            }
            lowest = std::min(lowest, qRed(line[x]));
            highest = std::max(highest, qRed(line[x]));
        }
    }
    // A seam between scaled cells would show as a step between neighbours; two levels leave room
    // for rounding.
    EXPECT_LE(steepest, 2);
    // Without this a flat, single-coloured picture would pass as perfectly smooth.
    EXPECT_GT(highest - lowest, 20);
    saveArtifact(background, "shell_ambient_background");
    // The steps add up, so the field is compared 0.25, 1.25 and 31.25 seconds after the first
    // picture.
    for (const double seconds : {0.25, 1.0, 30.0}) {
        kit::FrameClock::shared().advance(seconds);
        QApplication::processEvents();
        EXPECT_EQ(background.grab().toImage().convertToFormat(QImage::Format_ARGB32), picture)
            << seconds;
    }
    // Shows that the glows' places do depend on the moment given, so the stillness above comes
    // from keeping the first one.
    background.placeGlowsAt(kit::FrameClock::shared().now() + 10);
    QApplication::processEvents();
    EXPECT_NE(background.grab().toImage().convertToFormat(QImage::Format_ARGB32), picture);
}

// Counts the paint events a widget gets.
class PaintCount final : public QObject {
  public:
    // Counting lasts as long as this object: Qt drops an event filter when it is destroyed, which
    // is why the tests give it a scope of its own.
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Lets the event go on to the widget, so counting doesn't stop it from painting.
        return false;
    }
};

// With nothing over it moving, the background asks the clock for no frame and is painted
// no more, frame after frame; a theme's fade steps it and then it rests again.
TEST_F(ShellUiTest, AFieldAtRestTakesNoFramesAndPaintsNothing) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    AmbientBackgroundView background(router);
    background.resize(600, 400);
    background.show();
    settle();
    auto& clock = kit::FrameClock::shared();
    // Expects a settled background: a first paint or a fade still running would count against it.
    // It plays 120 frames of a sixtieth, two seconds in all.
    const auto rest = [&](const char* when) {
        // No subscriber at all means that the hidden cost is gone too: the clock has nothing to
        // wake, not merely nothing to repaint.
        EXPECT_EQ(clock.activeSubscriberCount(), 0) << when;
        PaintCount count(&background);
        for (int frame = 0; frame < 120; ++frame) {
            clock.advance(1.0 / 60);
            QApplication::processEvents();
        }
        EXPECT_EQ(count.paints, 0) << when;
    };
    rest("shown");
    router.setCurrentTheme(ThemeColor::systemJunk);
    {
        PaintCount count(&background);
        // Lands inside the fade, so at least one paint must come from it.
        clock.advance(0.5);
        QApplication::processEvents();
        EXPECT_GT(count.paints, 0);  // the fade
    }
    // Runs the fade out first; while it lasts the background is still subscribed to the clock and
    // would not be at rest.
    settle();
    rest("faded");
}

// Hidden (the window put away), the field and its pictures go; shown again, it paints the
// same field for the same moment.
TEST_F(ShellUiTest, TheHiddenFieldLetsItsPicturesGo) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    AmbientBackgroundView background(router);
    background.resize(600, 400);
    background.show();
    settle();
    const QImage before = background.grab().toImage();
    // One picture of the view's size at four bytes a pixel takes 960,000 bytes, so the field must
    // hold at least that much while it is shown.
    EXPECT_GE(background.fieldBytes(), 600 * 400 * 4);
    background.hide();
    // Checked straight after hide(), with no events processed, so the memory must go at once and
    // not on a later turn.
    EXPECT_EQ(background.fieldBytes(), 0);
    background.show();
    QApplication::processEvents();
    // The clock has not moved since the first grab, so the field worked out anew must match it
    // pixel for pixel.
    EXPECT_EQ(background.grab().toImage(), before);
}

// What moves is drawn anew at its own pace and not in between: the frames of the clock
// that come sooner change no pixel. The background takes no frames at all.
TEST_F(ShellUiTest, TheAuraMovesAtItsOwnPaceAndTheBackgroundNever) {
    AppRouter router{std::vector<std::string>{"brivane"}};
    FakeModules fakes;
    HeroActionController controller(router, fakes.modules());
    QWidget stage;
    stage.resize(600, 400);
    // Made before the hero because later siblings are stacked on top; the other way round the
    // background would cover the button.
    auto* background = new AmbientBackgroundView(router, &stage);
    background->resize(stage.size());
    auto* hero = new HeroActionButton(controller, &stage);
    stage.show();
    settle();
    struct Case {
        QWidget* widget;
        double interval;
    };
    // One subscriber in all: with the hero's aura moving, that leaves none for the background.
    EXPECT_EQ(kit::FrameClock::shared().activeSubscriberCount(), 1);  // the hero's
    const QImage field = background->grab().toImage();
    for (const Case& c : {Case{hero, HeroActionButton::kAuraInterval}}) {
        // Brings a fresh drawing of the aura, so the quarter steps below are counted from it and
        // not from some earlier moment.
        kit::FrameClock::shared().advance(1.0);  // a frame of its own
        QApplication::processEvents();
        const QImage first = c.widget->grab().toImage();
        // Three quarters of the interval pass, each as a clock frame of its own, and the picture
        // must stay the same to the last pixel.
        for (int i = 0; i < 3; ++i) {
            kit::FrameClock::shared().advance(c.interval / 4);
            QApplication::processEvents();
        }
        EXPECT_EQ(c.widget->grab().toImage(), first) << c.widget->objectName().toStdString();
        // The fourth quarter completes the interval, and now the aura must be drawn anew.
        kit::FrameClock::shared().advance(c.interval / 4);
        QApplication::processEvents();
        EXPECT_NE(c.widget->grab().toImage(), first) << c.widget->objectName().toStdString();
    }
    // Grabbing the background takes in only itself and its children, so the hero, a sibling on
    // top, can't disturb this comparison.
    EXPECT_EQ(background->grab().toImage(), field);
}

}  // namespace
}  // namespace brivane::shell::ui
