/*
 * Drives the performance pages through the real view model and checks their texts, geometry,
 * transitions and colours, saving pictures along the way. Time is moved by hand on two clocks: the
 * scheduler runs delayed work such as task runs and toast expiry, while the shared frame clock
 * moves animations. A test usually sets outcomes or the helper plan, calls create(), puts the view
 * model in a state, shows a view with picture(), and uses settled() to let motion finish. Checks
 * in the middle of an animation advance the frame clock in small steps and process events instead,
 * because settling would carry them past the moment.
 */
#include <QAbstractButton>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "app/kit/paragraph_label.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/ui/hero_link_registry.h"
#include "performance/ui/performance_execution_view.h"
#include "performance/ui/performance_optimization_view.h"
#include "performance/ui/performance_review_cards.h"
#include "performance/ui/performance_review_view.h"
#include "performance/ui/performance_scanning_view.h"
#include "performance/ui/performance_widgets.h"
#include "performance_ui_fixture.h"
#include "platform/qt/file_icons.h"
#include "platform/qt/qt_main_executor.h"
#include "support_qt/text_fit.h"

namespace brivane::performance::ui::testing {
namespace {

using viewmodel_test::makeTask;
using viewmodel_test::planSnapshot;
using Kind = PerformanceTaskKind;

// Adds a report with something in each section and a root view whose way back to the dashboard is
// counted.
class PerformanceScreens : public ScreenFixture {
  protected:
    // Writes one real plist, which the login item and the first background item both point to. The
    // second background item names a path that does not exist, so code that looks at the disk
    // finds one of the two. Writing the same file again on a later call gives the same path.
    PerformanceOptimizationReport fullReport() {
        PerformanceOptimizationReport report;
        report.quickActions = {makeTask({.kind = Kind::releaseRAM, .title = "Free RAM"})};
        report.maintenanceTasks = {
            makeTask({.kind = Kind::flushDNS, .title = "Flush DNS cache"}),
            makeTask({.kind = Kind::reindexSpotlight, .title = "Reindex Spotlight"}),
            makeTask({.kind = Kind::clearFontCaches, .title = "Clear font caches"}),
            makeTask({.kind = Kind::speedUpMail, .title = "Speed up Mail"}),
        };
        const std::string agent = dir.write("LaunchAgents/com.acme.agent.plist", "x");
        report.loginItems = {
            makeTask({.kind = Kind::loginItem, .title = "Acme", .targetPath = agent})};
        report.backgroundItems = {
            makeTask(
                {.kind = Kind::backgroundItem, .title = "com.acme.agent", .targetPath = agent}),
            makeTask(
                {.kind = Kind::backgroundItem, .title = "gone", .targetPath = "/nowhere/x.plist"})};
        return report;
    }

    // Makes a new view on each call, over the same view model. The last argument is the way out to
    // the dashboard; counting its calls lets a test tell one departure from none or several.
    PerformanceOptimizationView* root() {
        return new PerformanceOptimizationView(viewModel, nullptr, [this] { ++leftToDashboard; });
    }

    int leftToDashboard = 0;
};

TEST_F(PerformanceScreens, ScanningShowsThePhaseAndThePathElidedInTheMiddle) {
    create();
    viewModel->startScan();
    auto* view = root();
    auto image = picture(view);
    EXPECT_EQ(view->scanning()->headline()->text(), "Checking your system...");
    EXPECT_EQ(view->scanning()->path()->text(), "/Library/LaunchDaemons");
    save(image, "scanning-preparing");

    scheduler->advance(0.5);
    const std::string longPath =
        "/Users/someone/Library/Containers/com.example.an.application.with.a.very.long.name/"
        "Data/Library/Application Support/Some Vendor/LaunchAgents/com.example.helper.plist";
    // A path changed inside an animated change fades in over the old one, which fades out.
    shell::withAnimation(Animation::easeInOut(0.35),
                         [&] { viewModel->showScanProgress(longPath); });
    // The change has to reach the view before the clock moves, or the step below would pass
    // without advancing the fade.
    QApplication::processEvents();
    // 0.175 is half of the 0.35 second animation. Ease-in-out is symmetric about its middle, so
    // half the time also gives half the opacity, hence the expected 0.5.
    kit::FrameClock::shared().advance(0.175);
    QApplication::processEvents();
    auto* previous = view->scanning()->previousPath();
    EXPECT_TRUE(previous->isVisible());
    EXPECT_EQ(previous->text(), "/Library/LaunchDaemons");
    // graphicsEffect() returns the base type, so the cast relies on the path label carrying an
    // opacity effect. The pointer is read again after later updates, which also relies on the view
    // keeping that same effect object.
    const auto* fadingIn =
        static_cast<QGraphicsOpacityEffect*>(view->scanning()->path()->graphicsEffect());
    EXPECT_NEAR(fadingIn->opacity(), 0.5, 0.05);
    image = settled();
    EXPECT_FALSE(previous->isVisible());
    EXPECT_EQ(fadingIn->opacity(), 1);
    // The scan's own updates replace it at once.
    viewModel->showScanProgress("/Library/LaunchAgents/com.example.other.plist");
    QApplication::processEvents();
    EXPECT_EQ(fadingIn->opacity(), 1);
    EXPECT_FALSE(previous->isVisible());
    EXPECT_EQ(view->scanning()->path()->text(), "/Library/LaunchAgents/com.example.other.plist");
    viewModel->showScanProgress(longPath);
    image = settled();
    const QString shown = view->scanning()->path()->text();
    // The ellipsis is in the label's text itself, so the shortening can be read without looking at
    // pixels. Together with the kept "/Users" at the front, it shows that the path was not cut
    // from its start.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/Users")));
    // The scan may have moved on by now, so the headline is compared with the active phase only
    // while the state is still scanning.
    if (viewModel->state().is(PerformanceOptimizationState::Case::scanning)) {
        EXPECT_EQ(view->scanning()->headline()->text().toStdString(),
                  title(viewModel->state().activePhase));
    }
    save(image, "scanning-phase-long-path");
}

// Each screen comes in by its own transition and goes out by its own: the review by the
// bottom edge, the manager and the run by the trailing one, both fading; the scanning
// screen and the empty page without motion.
TEST_F(PerformanceScreens, EachScreenEntersAndLeavesByItsOwnTransition) {
    using Screen = PerformanceOptimizationScreen;
    // "in" is the edge the arriving screen comes from and "out" the edge the departing one leaves
    // by. An empty edge means no motion.
    struct Case {
        Screen from;
        Screen to;
        std::optional<Qt::Edge> in;
        std::optional<Qt::Edge> out;
    };
    // From review to detail, for example, the detail enters from the right while the review leaves
    // at the bottom; the way back swaps the two. From execution to detail, both use the right
    // edge.
    const Case cases[] = {
        {Screen::idle, Screen::scanning, std::nullopt, std::nullopt},
        {Screen::scanning, Screen::review, Qt::BottomEdge, std::nullopt},
        {Screen::review, Screen::detail, Qt::RightEdge, Qt::BottomEdge},
        {Screen::detail, Screen::review, Qt::BottomEdge, Qt::RightEdge},
        {Screen::review, Screen::execution, Qt::RightEdge, Qt::BottomEdge},
        {Screen::execution, Screen::detail, Qt::RightEdge, Qt::RightEdge},
        {Screen::review, Screen::idle, std::nullopt, Qt::BottomEdge},
    };
    for (const auto& c : cases) {
        // The fade is not listed in the table: it is expected exactly where there is an edge, so a
        // screen without motion must not fade either.
        const auto transition = performanceScreenTransition(c.from, c.to);
        EXPECT_EQ(transition.insertion.edge, c.in) << static_cast<int>(c.to);
        EXPECT_EQ(transition.insertion.fade, c.in.has_value()) << static_cast<int>(c.to);
        EXPECT_EQ(transition.removal.edge, c.out) << static_cast<int>(c.from);
        EXPECT_EQ(transition.removal.fade, c.out.has_value()) << static_cast<int>(c.from);
    }

    // Half way from the review to the manager: the review sinks while the manager slides in.
    create();
    viewModel->presentReview(fullReport(), PerformanceDetailCategory::maintenance, {});
    // presentReview() is given a detail category, and closeDetail() then leaves the review itself
    // on show, which holds the button clicked below. Other tests here use the same pair of calls
    // for the same reason.
    viewModel->closeDetail();
    auto* view = root();
    picture(view);
    view->findChild<QAbstractButton*>(QStringLiteral("viewAllButton"))->click();
    QApplication::processEvents();
    ASSERT_TRUE(view->stack()->isTransitioning());
    // Four steps of 0.05 make 0.2 seconds, with the transition still running afterwards. The
    // picture is therefore grabbed from the backdrop directly; settled() would run the motion to
    // its end.
    for (int i = 0; i < 4; ++i)
        kit::FrameClock::shared().advance(0.05);
    QApplication::processEvents();
    EXPECT_TRUE(view->stack()->isTransitioning());
    save(backdrop->grab().toImage(), "transition-review-to-manager");
    settled();
    EXPECT_EQ(view->currentScreen(), view->detail());
}

// One id is looked up throughout, and the registry has to answer with the hero of whichever screen
// is current: the scanning page's, then the run's, then the scanning page's again.
TEST_F(PerformanceScreens, TheDashboardPictureLandsOnTheHeroOfTheScreenShown) {
    create();
    shell::ui::HeroLinkRegistry links;
    auto* view = new PerformanceOptimizationView(viewModel, &links, {});
    picture(view);
    const QString id = QStringLiteral("performanceHeroIcon");
    EXPECT_EQ(links.target(shell::HeroNamespace::performance, id), view->scanning()->hero());
    ASSERT_TRUE(viewModel->startExecution(
        PerformanceDetailCategory::maintenance,
        {viewmodel_test::makeTask({.kind = PerformanceTaskKind::flushDNS, .title = "Flush DNS"})},
        true));
    settled();
    EXPECT_EQ(links.target(shell::HeroNamespace::performance, id), view->execution()->hero());
    // Lets the run finish before it is left. No review was presented in this test, so leaving the
    // run goes back to the hero it started from.
    scheduler->advance(2);
    viewModel->exitExecution();
    settled();
    EXPECT_EQ(links.target(shell::HeroNamespace::performance, id), view->scanning()->hero());
}

// The same view is given an empty report and then a full one, so this also covers a page that has
// to update in place rather than be built with its final content.
TEST_F(PerformanceScreens, ReviewEmptyAndFull) {
    create();
    viewModel->presentReview(PerformanceOptimizationReport::empty(),
                             PerformanceDetailCategory::maintenance, {});
    viewModel->closeDetail();
    auto* view = root();
    auto image = picture(view);
    auto* release = view->findChild<QAbstractButton*>(QStringLiteral("releaseButton"));
    auto* run = view->findChild<QAbstractButton*>(QStringLiteral("runTasksButton"));
    ASSERT_TRUE(release && run);
    // With nothing in the report there is nothing to release or run, so both buttons are present
    // but disabled.
    EXPECT_FALSE(release->isEnabled());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(view->review()->strip()->isVisible());
    save(image, "review-empty");

    viewModel->presentReview(fullReport(), PerformanceDetailCategory::maintenance, {});
    viewModel->closeDetail();
    image = settled();
    // Looked up again rather than reused, so the check holds even if the page built new cards for
    // the new report.
    release = view->findChild<QAbstractButton*>(QStringLiteral("releaseButton"));
    EXPECT_TRUE(release->isEnabled());
    // Two login items in the report, one background item still on disk.
    auto* ram = view->findChild<QWidget*>(QStringLiteral("ramCard"));
    auto* wide = view->findChild<QWidget*>(QStringLiteral("maintenanceCard"));
    ASSERT_TRUE(ram && wide);
    auto* small = view->findChild<QWidget*>(QStringLiteral("loginItemsCard"));
    // The right column's two rows and their gap make up the RAM card's height.
    EXPECT_NEAR(wide->height() + 16 + small->height(), ram->height(), 1);
    // Every card text has the height its wrapped lines need: none is cut off.
    const auto fitsWhole = [&](int pageWidth) {
        for (const char* name :
             {"ramCard", "maintenanceCard", "loginItemsCard", "backgroundItemsCard"}) {
            for (auto* text : view->findChild<QWidget*>(QString::fromLatin1(name))
                                  ->findChildren<kit::ParagraphLabel*>()) {
                // A hidden label need not have been laid out, so its height says nothing about
                // clipped text.
                if (!text->isVisible())
                    continue;
                // heightForWidth() is asked for the width the label really has. A smaller height
                // would cut off its last line.
                EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                    << name << " at " << pageWidth << ": " << text->text().toStdString();
            }
        }
    };
    fitsWhole(1120);
    save(image, "review-full");
    // A 1120 window without its sidebar.
    backdrop->resize(1048, 760);
    view->setGeometry(0, 0, 1048, 760);
    image = settled();
    fitsWhole(1048);
    save(image, "review-full-narrow");
    // Back to the first size, so the toast below is measured on the full-width page.
    backdrop->resize(1120, 760);
    view->setGeometry(0, 0, 1120, 760);

    // The toast drops in from above the top edge to hang 22 below it (its capsule's
    // margin of 16 above that), and leaves the way it came.
    viewModel->showInlineToast("Restarted com.acme.agent", 2.4);
    QApplication::processEvents();
    auto* toast = view->toast();
    ASSERT_TRUE(toast->isVisible());
    // The starting place is kept because the next check compares against it: after 0.08 seconds
    // the toast must lie strictly between this and its resting place.
    const int above = toast->y();
    EXPECT_LE(above, -22);
    kit::FrameClock::shared().advance(0.08);
    QApplication::processEvents();
    EXPECT_GT(toast->y(), above);
    EXPECT_LT(toast->y(), 6);
    const auto toastImage = settled();
    // The capsule hangs 22 below the edge and the widget begins 16 above the capsule, so the
    // widget rests at 22 - 16 = 6.
    EXPECT_EQ(toast->y(), 6);
    EXPECT_EQ(toast->text(), "Restarted com.acme.agent");
    save(toastImage, "review-toast");
    // 2.5 seconds is just past the 2.4 the toast was given. That starts its departure but does not
    // move it, as motion belongs to the frame clock: at 0.15 seconds it is still partly shown, and
    // at 0.35 it is hidden.
    scheduler->advance(2.5);
    QApplication::processEvents();
    kit::FrameClock::shared().advance(0.15);
    QApplication::processEvents();
    EXPECT_TRUE(toast->isVisible());  // on its way out
    EXPECT_LT(toast->y(), 6);
    kit::FrameClock::shared().advance(0.2);
    QApplication::processEvents();
    EXPECT_FALSE(toast->isVisible());
}

// A small card's title stops after two lines; the login card shows the item's own icon
// over its soft black shadow.
TEST_F(PerformanceScreens, TheSmallCardsCapTheirTitleAndTheLoginIconCastsItsShadow) {
    const std::string app = dir / "Applications/Acme.app";
    // The desktop entry names its icon "logo", which is the logo.png written beside it below. Both
    // must exist before the icon is looked up.
    dir.write("Applications/Acme.app/acme.desktop", "[Desktop Entry]\nIcon=logo\n");
    {
        QImage logo(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A plain blue, with red at 47 and blue at 246, cannot be mistaken for the orange of the
        // drawn tile when a pixel is read later.
        logo.fill(QColor("#2F7BF6"));
        logo.save(QString::fromStdString(app + "/logo.png"));
    }
    create();
    auto report = fullReport();
    report.loginItems = {
        makeTask({.kind = Kind::loginItem, .title = "Acme", .targetPath = app, .iconPath = app})};
    viewModel->presentReview(report, PerformanceDetailCategory::maintenance, {});
    viewModel->closeDetail();
    auto* view = new PerformanceReviewView(viewModel, false);
    picture(view, {1048, 760});
    // The icon is looked up off the main thread and handed back through the main queue,
    // which Qt's loop runs here as in the application; the card repaints when it is known.
    {
        using platform::qt::IconCache;
        using platform::qt::IconRequest;
        // The fixture's executor is set aside for one that runs on Qt's loop, because the icon's
        // arrival is delivered there while wait.exec() runs. The previous one is put back at the
        // end of the block, before the view is settled.
        const auto previous =
            platform::setMainExecutor(std::make_shared<platform::qt::QtMainExecutor>());
        QEventLoop wait;
        // Bounds the wait at ten seconds, so an icon that is not found ends in a failed check
        // instead of a hang.
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        // Connected before the icon is asked for, so an answer that comes quickly is not missed.
        // It is declared after the loop it refers to and is therefore released before it.
        platform::ScopedConnection ready =
            IconCache::shared().iconReady().connect([&wait](const std::string&) { wait.quit(); });
        // Asking for the icon also starts the lookup. If it is already known there may be no
        // further signal, so the wait is skipped.
        if (!IconCache::shared().icon(IconRequest::application(app)))
            wait.exec();
        platform::setMainExecutor(previous);
    }
    const QImage image = settled();
    auto* icon = view->loginItemsIcon();
    ASSERT_TRUE(performanceFileIcon(app)) << "the bundle's icon was not found";
    // The icon's frame starts 12 down in its widget and is 60 high, so its lower edge is at 72. By
    // the same measure its centre is 12 + 30 = 42, the point sampled for colour below.
    const QPoint frameBottom = icon->mapTo(backdrop.get(), QPoint(icon->width() / 2, 12 + 60));
    // Darker just under the icon than further down the card: the shadow.
    EXPECT_LT(image.pixelColor(frameBottom + QPoint(0, 3)).lightness(),
              image.pixelColor(frameBottom + QPoint(0, 14)).lightness());
    // The icon itself, not the drawn tile.
    const QColor middle = image.pixelColor(icon->mapTo(backdrop.get(), QPoint(42, 42)));
    EXPECT_GT(middle.blue(), middle.red());

    auto* title = view->findChild<QWidget*>(QStringLiteral("backgroundItemsCard"))
                      ->findChild<PerformanceCappedParagraph*>(QStringLiteral("smallCardTitle"));
    ASSERT_NE(title, nullptr);
    // The count's sentence reads whole, on the third line the card has room for.
    title->setText(QStringLiteral("Found 3 background items"));
    EXPECT_FALSE(title->isCut(title->width()))
        << title->lines(title->width()).join(' ').toStdString();
    title->setText(
        QStringLiteral("Found 12,345 background items, far more than a card can "
                       "hold on three lines of its width"));
    // The cap is three lines. This text needs more, so the last line must end in an ellipsis and
    // the height must stop at three line heights, rounded up to whole points.
    const auto lines = title->lines(title->width());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    EXPECT_EQ(title->heightForWidth(title->width()),
              static_cast<int>(std::ceil(3 * QFontMetricsF(title->font()).height())));
    // What the card cuts off has to remain readable somewhere, so a cut title carries a tooltip.
    EXPECT_FALSE(title->toolTip().isEmpty());
    save(settled(), "review-small-cards");
}

TEST_F(PerformanceScreens, TheStripShowsForAFailedHelperOnly) {
    // Set before create(). The view model takes the plan in through refreshHelperSnapshot(), so
    // each later change to helperPlan is followed by another refresh.
    helperPlan = planSnapshot(PerformancePrivilegedHelperConnectionAction::registerHelper,
                              PerformancePrivilegedHelperMonitorPhase::failed,
                              "The helper did not answer within 10 seconds; it may not be "
                              "installed, or launchd refused to start it after the last update.");
    create();
    scheduler->drain();
    viewModel->refreshHelperSnapshot();
    viewModel->presentReview(fullReport(), PerformanceDetailCategory::maintenance, {});
    viewModel->closeDetail();
    auto* view = root();
    const auto image = picture(view);
    auto* strip = view->review()->strip();
    EXPECT_TRUE(strip->isVisible());
    const auto* message = strip->findChild<QLabel*>(QStringLiteral("helperStripMessage"));
    // An ellipsis would mean the long message had been shortened to fit.
    EXPECT_FALSE(message->text().contains(QChar(0x2026)));
    save(image, "review-strip-failed");

    // A healthy helper: the strip leaves by the top edge, fading, while its room closes.
    helperPlan.phase = PerformancePrivilegedHelperMonitorPhase::readyForXPC;
    viewModel->refreshHelperSnapshot();
    QApplication::processEvents();
    // Whether the strip is meant to be shown changes at once, while the widget stays visible until
    // its motion ends. The two are therefore checked separately.
    EXPECT_FALSE(view->review()->isStripShown());
    kit::FrameClock::shared().advance(0.15);
    QApplication::processEvents();
    // At 0.15 seconds the departure must be under way but unfinished, so progress lies strictly
    // between 0 and 1. A negative vertical shift means the strip is moving upwards.
    const double leaving = view->review()->stripArrival()->progress();
    EXPECT_GT(leaving, 0);
    EXPECT_LT(leaving, 1);
    EXPECT_LT(view->review()->stripArrival()->shift().y(), 0);
    EXPECT_TRUE(strip->isVisible());
    save(backdrop->grab().toImage(), "review-strip-leaving");
    settled();
    EXPECT_FALSE(strip->isVisible());
    // The same widget stays: only its values follow the view model.
    EXPECT_EQ(view->review()->strip(), strip);

    // Forced by the launch option, the strip shows a ready helper too.
    auto* forced = new PerformanceReviewView(viewModel, true);
    // The second constructor argument forces the strip. The helper is ready at this point, the
    // same state in which the unforced page above has just hidden its own.
    const auto forcedImage = picture(forced);
    EXPECT_TRUE(forced->strip()->isVisible());
    EXPECT_EQ(forced->strip()->title(), "Helper can connect");
    save(forcedImage, "review-strip-forced-ready");

    // The strip takes the page's width up to 760, so a short message reads whole.
    helperPlan.phase = PerformancePrivilegedHelperMonitorPhase::unavailable;
    helperPlan.message = "Privileged helper status is unavailable.";
    viewModel->refreshHelperSnapshot();
    // Has the page take in the new phase and message before its width and text are read.
    forced->refresh();
    const auto unavailable = settled();
    EXPECT_EQ(forced->strip()->width(), 760);
    EXPECT_EQ(forced->strip()->findChild<QLabel*>(QStringLiteral("helperStripMessage"))->text(),
              "Privileged helper status is unavailable.");
    save(unavailable, "review-strip-unavailable");
}

TEST_F(PerformanceScreens, EveryTextOfTheReviewAndManagerFitsAndTheStripsWholeMessageIsRead) {
    const std::string whole =
        "The helper bundle is damaged or was replaced: its signature does not match, so "
        "launchd cannot run as root the copy that is installed. Reinstall Brivane.";
    helperPlan = planSnapshot(PerformancePrivilegedHelperConnectionAction::registerHelper,
                              PerformancePrivilegedHelperMonitorPhase::invalidBundle, whole);
    create();
    scheduler->drain();
    viewModel->refreshHelperSnapshot();
    viewModel->presentReview(fullReport(), PerformanceDetailCategory::maintenance, {});
    viewModel->closeDetail();
    // The performance page in the window at 1440 x 900 and at 1600 x 1000.
    for (const QSize size : {QSize(1248, 780), QSize(1408, 880)}) {
        // Names the window width in any failure, since both sizes run the same checks.
        SCOPED_TRACE(size.width());
        auto* view = root();
        const auto image = picture(view, size);
        auto* strip = view->review()->strip();
        ASSERT_TRUE(strip->isVisible());
        EXPECT_EQ(strip->title(), "Helper bundle issue");
        // Whole, on the lines it needs; the strip's tooltip says it again.
        const auto* message = strip->findChild<QLabel*>(QStringLiteral("helperStripMessage"));
        EXPECT_EQ(message->text(), QString::fromStdString(whole));
        // More than one line's height plus 4 can only be met if the message has wrapped onto a
        // further line.
        EXPECT_GT(message->height(), QFontMetrics(message->font()).height() + 4);
        EXPECT_TRUE(strip->toolTip().contains(QString::fromStdString(whole)));
        EXPECT_TRUE(strip->toolTip().contains(QStringLiteral("Helper bundle issue")));
        // Each fault is reported as its own failure without stopping the test, so one run lists
        // all the texts that do not fit.
        for (const std::string& fault : brivane::testing::textFitFaults(view->review()))
            ADD_FAILURE() << fault;
        // Restart's ring, the kit's outer 3 points, keeps clear of its symbol and text.
        auto* restart = static_cast<PerformancePlainButton*>(
            view->findChild<QAbstractButton*>(QStringLiteral("restartButton")));
        ASSERT_NE(restart, nullptr);
        // The rectangle is in the button's own coordinates, so it is compared with 4 on the near
        // sides and the size less 4 on the far ones. That leaves one point beyond the ring's 3.
        const QRectF label = restart->labelRect();
        EXPECT_GE(label.left(), 4);
        EXPECT_GE(label.top(), 4);
        EXPECT_LE(label.right(), restart->width() - 4);
        EXPECT_LE(label.bottom(), restart->height() - 4);
        save(image, size.width() == 1248 ? "review-strip-invalid-bundle-1440"
                                         : "review-strip-invalid-bundle-1600");

        viewModel->openDetail(PerformanceDetailCategory::backgroundItems);
        const auto detailImage = settled();
        ASSERT_NE(view->detail(), nullptr);
        // Under the rows the page is clear: the content row's ground shows through it.
        const QColor under = detailImage.pixelColor(size.width() - 60, size.height() - 150);
        EXPECT_GT(under.red(), 20);
        for (const std::string& fault : brivane::testing::textFitFaults(view->detail()))
            ADD_FAILURE() << fault;
        save(detailImage, size.width() == 1248 ? "detail-strip-invalid-bundle-1440"
                                               : "detail-strip-invalid-bundle-1600");
        // Both sizes share one view model, so it has to be back at the review before the next
        // round builds a view and looks for the review's strip.
        viewModel->closeDetail();
        settled();
    }
}

// What a run says in the manager's footer beside its button, a long reason with it, reads
// whole on the lines it needs there, at both window sizes, the bar growing to hold it.
TEST_F(PerformanceScreens, ARunsLongReasonReadsWholeInTheManagersFooter) {
    const std::string reason =
        "service=com.acme.agent.with.a.rather.long.label plist=/home/user/Library/LaunchAgents/"
        "com.acme.agent.with.a.rather.long.label.plist: launchctl could not boot it out";
    // Outcomes are keyed by task title. This is the title of the first background item in
    // fullReport(), the one the run is started with, so that task fails with the long reason.
    outcomes["com.acme.agent"] = {PerformanceExecutionOutcome::failed, reason};
    create();
    const auto report = fullReport();
    viewModel->presentReview(report, PerformanceDetailCategory::backgroundItems, {});
    ASSERT_TRUE(viewModel->startExecution(PerformanceDetailCategory::backgroundItems,
                                          {report.backgroundItems.front()}, true));
    // The run must finish and be left before the manager is opened again, as the footer reports on
    // a completed run.
    scheduler->advance(2);
    viewModel->exitExecution();
    viewModel->openDetail(PerformanceDetailCategory::backgroundItems);
    for (const QSize size : {QSize(1248, 780), QSize(1408, 880)}) {
        SCOPED_TRACE(size.width());
        auto* view = root();
        const auto image = picture(view, size);
        ASSERT_NE(view->detail(), nullptr);
        const auto* status = view->detail()->findChild<QWidget*>(QStringLiteral("detailBottomBar"));
        ASSERT_NE(status, nullptr);
        // Starts as false, so a label that is absent, hidden or shortened before the reason's last
        // words fails just as a clipped one does.
        bool whole = false;
        for (const QLabel* label : status->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("boot it out")))
                whole = label->height() >= label->heightForWidth(label->width());
        }
        EXPECT_TRUE(whole) << "the footer does not show the reason's end";
        for (const std::string& fault : brivane::testing::textFitFaults(view->detail()))
            ADD_FAILURE() << fault;
        save(image, size.width() == 1248 ? "detail-footer-long-reason-1440"
                                         : "detail-footer-long-reason-1600");
        // The view is taken away before the next size, so each round has one view of its own over
        // the shared view model.
        delete view;
    }
}

// Runs the whole maintenance list twice, once with all four tasks succeeding and once with one of
// them failing. A single failure is enough for the chip to report failures.
TEST_F(PerformanceScreens, TheMaintenanceCardShowsTheChipOfTheLastBatch) {
    struct Case {
        bool secondFails;
        const char* name;
    };
    for (const auto& c : {Case{false, "review-chip-done"}, Case{true, "review-chip-failures"}}) {
        // Cleared on each round so that a failure set for one case cannot carry over into another.
        // create() follows, giving the round its own start.
        outcomes.clear();
        if (c.secondFails)
            outcomes["Reindex Spotlight"] = {PerformanceExecutionOutcome::failed, "no index"};
        create();
        const auto report = fullReport();
        viewModel->presentReview(report, PerformanceDetailCategory::maintenance, {});
        viewModel->closeDetail();
        ASSERT_TRUE(viewModel->startExecution(PerformanceDetailCategory::maintenance,
                                              report.maintenanceTasks, true));
        scheduler->advance(2);
        viewModel->exitExecution();
        // The chip depends on this summary, so the test stops here if the finished batch left
        // none.
        ASSERT_TRUE(viewModel->maintenanceCompletionSummary()) << c.name;
        auto* view = new PerformanceReviewView(viewModel, false);
        const auto image = picture(view);
        EXPECT_EQ(view->completionChipFailures(), c.secondFails) << c.name;
        // The chip stands in for the button after a batch: the button still exists and can be
        // found, but it is hidden.
        EXPECT_FALSE(
            view->findChild<QAbstractButton*>(QStringLiteral("runTasksButton"))->isVisible());
        save(image, c.name);
    }
}

TEST_F(PerformanceScreens, TheRestartAlertLeavesForTheDashboard) {
    create();
    viewModel->presentReview(fullReport(), PerformanceDetailCategory::maintenance, {});
    viewModel->closeDetail();
    auto* view = root();
    picture(view);
    view->findChild<QAbstractButton*>(QStringLiteral("restartButton"))->click();
    QApplication::processEvents();
    // The alert can be found here because the click returns while it is still open. A dialog that
    // ran its own blocking loop would hold the test inside click().
    auto* alert = view->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Reset the current scan results and restart?");
    for (auto* button : alert->buttons()) {
        if (button->text() == "Restart") {
            button->click();
            // Leaves the list as soon as the button is pressed, since the closing alert may take
            // its buttons with it.
            break;
        }
    }
    QApplication::processEvents();
    // Confirming must do three things together: leave for the dashboard exactly once, return the
    // view model to idle, and drop the old results.
    EXPECT_EQ(leftToDashboard, 1);
    EXPECT_EQ(viewModel->screen(), PerformanceOptimizationScreen::idle);
    EXPECT_TRUE(viewModel->report().maintenanceTasks.empty());
}

// Every task icon at 22, 44 and 88 points, and each button style pressed and not.
TEST_F(PerformanceScreens, TaskIconsAndButtonStyles) {
    const Kind kinds[] = {Kind::maintenance, Kind::repairDiskPermissions,
                          Kind::speedUpMail, Kind::reindexSpotlight,
                          Kind::flushDNS,    Kind::clearFontCaches,
                          Kind::releaseRAM,  Kind::releasePurgeableSpace,
                          Kind::loginItem,   Kind::backgroundItem};
    // Ten kinds across and three sizes down, in cells of 110 with 20 to spare, give an image of
    // 1120 by 350.
    QImage sheet(QSize(10 * 110 + 20, 3 * 110 + 20), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(40, 22, 14));
    {
        // The inner block ends the painter before the image is read and saved.
        QPainter painter(&sheet);
        int column = 0;
        for (Kind kind : kinds) {
            const double sizes[] = {22, 44, 88};
            for (int row = 0; row < 3; ++row) {
                const double s = sizes[row];
                // Smaller icons are centred across the 88 points of the largest, with their tops
                // in line. At 22 points the offset is (88 - 22) / 2 = 33.
                paintTaskIcon(painter,
                              QRectF(20 + column * 110 + (88 - s) / 2, 20 + row * 110, s, s), kind,
                              {});
            }
            ++column;
        }
    }
    // The tile's orange shows at every size; the font-cache icon is violet.
    const QColor ram = sheet.pixelColor(20 + 6 * 110 + 44, 20 + 2 * 110 + 8);
    EXPECT_GT(ram.red(), 200);
    // Column 5 is clearFontCaches. The sample at (584, 284) is 30 left of the icon's centre, at
    // half its height.
    const QColor font = sheet.pixelColor(20 + 5 * 110 + 44 - 30, 20 + 2 * 110 + 44);
    EXPECT_GT(font.blue(), font.green());
    save(sheet, "task-icons");

    QWidget* row = new QWidget;
    const PerformanceButtonStyle styles[] = {
        PerformancePrimaryButtonStyle(),       PerformanceSecondaryButtonStyle(),
        PerformanceExecutionStopButtonStyle(), PerformanceExecutionSecondaryButtonStyle(),
        PerformanceExecutionDoneButtonStyle(), PerformanceJunkPrimaryButtonStyle()};
    int x = 20;
    std::vector<PerformanceStyledButton*> pressed;
    for (auto style : styles) {
        for (bool down : {false, true}) {
            auto* button = new PerformanceStyledButton(style, down ? "Pressed" : "Button", row);
            button->move(x, down ? 90 : 20);
            // The buttons are placed by hand without a layout, so each must be given its preferred
            // size itself.
            button->resize(button->sizeHint());
            // Shows the pressed look without a click, so no action is triggered.
            button->setDown(down);
            if (down)
                pressed.push_back(button);
        }
        // Six styles at steps of 170 from 20 put the last at 870, inside the 1080 wide picture.
        x += 170;
    }
    const auto image = picture(row, {1080, 170});
    save(image, "button-styles");
    // Drawing and settling the row must not have released the button, or the saved picture would
    // show the wrong look.
    EXPECT_TRUE(pressed.front()->isDown());
}

}  // namespace
}  // namespace brivane::performance::ui::testing
