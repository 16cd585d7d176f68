// Every screen of the product's window, at the two window sizes it is made for: no text's
// box is cut or lies over another control, and a text shown elided carries its whole self
// in a tooltip. Labels are walked as widgets; the texts a widget paints itself are taken
// from its own paint event and must lie within the widget, clear of its visible children.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDropEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QUrl>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/kit/painting.h"
#include "app/pages/held_scans.h"
#include "app/pages/product_window_pages.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "clutter/ui/clutter_cleanup_card.h"
#include "clutter/ui/clutter_manager_view.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/junk_cleanup_view.h"
#include "junk/ui/junk_review_cards.h"
#include "junk/ui/junk_review_view.h"
#include "performance/ui/performance_widgets.h"
#include "radar/ui/radar_review_view.h"
#include "radar/ui/radar_waiting_screens.h"
#include "radar/ui/residual_radar_view.h"
#include "scan/execution_mode.h"
#include "smartcare/ui/smart_care_card_geometry.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"
#include "support/app_bundle_fixture.h"
#include "support_qt/text_fit.h"
#include "support_qt/text_runs.h"

namespace brivane::app {
namespace {

using pages::saveArtifact;
using pages::settle;

// A visible child of `widget` that takes clicks: a text painted under it is covered.
bool coversText(const QWidget* child) {
    return child->isVisible() && !child->isWindow() &&
           !child->testAttribute(Qt::WA_TransparentForMouseEvents) &&
           qobject_cast<const QAbstractButton*>(child) != nullptr;
}

// A file dropped on the radar's drop zone, as a file manager drops it.
void dropOn(QWidget* zone, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
}

// What a pointer resting at `at` over `widget` is shown, as the application asks for it.
QString toolTipAt(QWidget& widget, QPoint at) {
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

using brivane::testing::isScrollViewport;
using brivane::testing::TextRun;

// Whether `text` is shown cut short: an ellipsis that is not one of its own words.
bool isElided(QWidget& widget, const TextRun& text) {
    return text.text.endsWith(QChar(0x2026)) && widget.property("text").toString() != text.text;
}

// Whether a text shown elided has its whole self where the pointer rests on it: the part
// before the ellipsis is in the tooltip.
bool elidedTextReadsWhole(QWidget& widget, const brivane::testing::TextRun& text) {
    const qsizetype cut = text.text.indexOf(QChar(0x2026));
    // A text whose own words end in an ellipsis ("Save Report…") is whole as it stands.
    if (cut < 0 || widget.property("text").toString() == text.text) {
        return true;
    }
    const QString kept = text.text.left(cut).trimmed();
    const QString tip = toolTipAt(widget, text.box.center().toPoint());
    return !tip.isEmpty() && tip.contains(kept);
}

// Whether the line below a text `widget` shows elided at `box` is free: within the widget
// (or, past its bottom edge, within its parent clear of the parent's padding), no other
// text or control lies there. A text would rather wrap onto such a line than be cut.
bool freeLineBelow(QWidget& widget, const QRectF& box, const std::vector<TextRun>& runs) {
    const QRectF below(box.left(), box.bottom() + 2, box.width(), box.height());
    const auto clearOf = [&](QWidget& owner, const QRectF& area,
                             const std::vector<TextRun>& texts, const QWidget* skip) {
        for (const TextRun& text : texts) {
            if (text.box.intersects(area))
                return false;
        }
        for (QObject* object : owner.children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && child != skip && child->isVisible() && !child->isWindow() &&
                !child->geometry().contains(widget.geometry()) &&
                QRectF(child->geometry()).intersects(area)) {
                return false;
            }
        }
        return true;
    };
    const QRectF own = QRectF(widget.rect()).intersected(below);
    if (!own.isEmpty() && !clearOf(widget, own, runs, nullptr))
        return false;
    if (below.bottom() <= widget.height())
        return true;
    QWidget* parent = widget.parentWidget();
    if (parent == nullptr || isScrollViewport(&widget) ||
        qobject_cast<QAbstractItemView*>(parent) != nullptr)
        return false;
    const QRectF outside = below.translated(widget.pos()).intersected(
        QRectF(widget.geometry().left(), widget.geometry().bottom() + 1, box.width(),
               below.height()));
    if (!QRectF(parent->rect()).adjusted(12, 12, -12, -12).contains(outside))
        return false;
    return clearOf(*parent, outside, brivane::testing::textRuns(*parent), &widget);
}

// The texts `widget` paints itself that run past its own box (a list's row, for the rows a
// list paints), lie under one of its buttons, or are shown elided with no tooltip that
// holds them whole.
std::vector<std::string> paintedTextFaults(QWidget& widget, int& painted) {
    std::vector<std::string> faults;
    if (qobject_cast<QAbstractItemView*>(&widget) != nullptr) {
        return faults;  // its rows are painted in its viewport
    }
    auto* list = qobject_cast<QAbstractItemView*>(widget.parentWidget());
    if (list != nullptr && list->viewport() != &widget) {
        list = nullptr;
    }
    const QRectF inside = QRectF(widget.rect()).adjusted(-1, -1, 1, 1);
    const std::vector<TextRun> runs = brivane::testing::textRuns(widget);
    for (const TextRun& text : runs) {
        ++painted;
        const std::string name = testing::describeWidget(&widget) + " painting \"" +
                                 text.text.left(40).toStdString() + "\"";
        if (list != nullptr) {
            // A row's text stays in its row; the rows themselves scroll.
            const QModelIndex index = list->indexAt(text.box.center().toPoint());
            const QRectF row = QRectF(list->visualRect(index)).adjusted(-1, -1, 1, 1);
            if (index.isValid() && !row.contains(text.box)) {
                faults.push_back(name + " runs past its row");
            }
        } else if (!inside.contains(text.box)) {
            faults.push_back(name + " runs past it");
        }
        for (QObject* object : widget.children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && coversText(child) &&
                QRectF(child->geometry()).intersects(text.box.adjusted(1, 1, -1, -1))) {
                faults.push_back(name + " lies under " + testing::describeWidget(child));
            }
        }
        if (!elidedTextReadsWhole(widget, text)) {
            faults.push_back(name + " is elided without its whole text in a tooltip");
        }
        if (list == nullptr && isElided(widget, text) && freeLineBelow(widget, text.box, runs)) {
            faults.push_back(name + " is elided with a free line below it");
        }
    }
    return faults;
}

struct WindowSize {
    int width;
    int height;
};

void PrintTo(const WindowSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

class PageTextFit;

// How a feature's screens are reached from its dashboard: a walk checks every screen on
// its way.
struct Flow {
    const char* name;
    void (PageTextFit::*walk)();
};

class PageTextFit : public pages::ProductWindowPages,
                    public ::testing::WithParamInterface<std::tuple<Flow, WindowSize>> {
  public:
    PageTextFit() {
        // Something in the Trash, and a long-named download twice over.
        testing::FixtureTree user(home.path());
        for (const char* name : {"old.zip", "draft.txt"}) {
            user.file(std::string(".local/share/Trash/files/") + name).size(8192);
            user.file(std::string(".local/share/Trash/info/") + name + ".trashinfo")
                .contents(std::string("[Trash Info]\nPath=/home/user/") + name +
                          "\nDeletionDate=2025-03-05T14:05:00\n");
        }
        for (const char* name : {"holiday photos from the long summer by the sea.jpg",
                                 "holiday photos from the long summer by the sea (1).jpg"}) {
            user.file(std::string("Downloads/") + name).size(120'000);
        }
        // A launch agent whose program is gone: the junk manager's "Broken Launchd Items",
        // a name that only just fits in its row's medium weight.
        user.file("Library/LaunchAgents/com.example.gone.helper.plist")
            .contents(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>Label</key><string>com.example.gone.helper</string>"
                "<key>ProgramArguments</key><array><string>/opt/gone/bin/helper</string></array>"
                "</dict></plist>\n");
    }

    void homePages() {
        for (const AppSidebarItem item :
             {AppSidebarItem::smartCare, AppSidebarItem::systemJunk, AppSidebarItem::performance,
              AppSidebarItem::applications, AppSidebarItem::clutter}) {
            show(item, AppState::dashboard);
            check(std::string(navigationTitle(item)) + " home");
        }
        show(AppSidebarItem::residualRadar, AppState::residualRadar);
        check("radar");
    }
    void radar() {
        show(AppSidebarItem::residualRadar, AppState::residualRadar);
        auto* page = qobject_cast<radar::ui::ResidualRadarView*>(
            window->pageWidget(shell::ShellPage::residualRadar));
        ASSERT_NE(page, nullptr);
        // Not an application: the error screen.
        const std::string notes = home.path() + "/notes.txt";
        testing::FixtureTree(home.path()).file("notes.txt").contents("not an app");
        dropOn(page->currentScreen(), notes);
        ASSERT_TRUE(pages::settleUntil([&] {
            return qobject_cast<radar::ui::RadarErrorView*>(page->currentScreen()) != nullptr;
        }));
        settle();
        check("radar error");
        QTest::keyClick(page->currentScreen(), Qt::Key_Return);
        settle();
        // An application: its scan, then its leftovers on the radar.
        const std::string bundle = testing::writeAppBundle(
            home.path(), "Applications/Fixture Editor With A Long Name.app",
            testing::infoWithIdentifier("com.example.editor", "Fixture Editor With A Long Name"));
        dropOn(page->currentScreen(), bundle);
        settle();
        if (qobject_cast<radar::ui::RadarScanningView*>(page->currentScreen()) != nullptr) {
            check("radar scanning");
        }
        ASSERT_TRUE(pages::settleUntil([&] {
            return qobject_cast<radar::ui::RadarReviewView*>(page->currentScreen()) != nullptr;
        }));
        settle();
        check("radar review");
    }
    void preferences() {
        show(AppSidebarItem::preferences, AppState::preferences);
        check("preferences");
        auto* review =
            window->centralWidget()->findChild<QAbstractButton*>(QStringLiteral("reviewAndExport"));
        ASSERT_NE(review, nullptr);
        review->click();
        ASSERT_TRUE(pages::settleUntil([&] {
            for (QWidget* w : window->centralWidget()->findChildren<QWidget*>()) {
                if (w->isVisible() &&
                    QString(w->metaObject()->className()).endsWith("DiagnosticsPreviewSheet")) {
                    return true;
                }
            }
            return false;
        }));
        settle();
        check("diagnostics sheet");
    }
    void junk() {
        auto& module = *window->shellView().modules().junk;
        show(AppSidebarItem::systemJunk, AppState::dashboard);
        window->heroController().handleTap();
        settle();
        // Caught while it runs (it waits a moment before it starts), or it has finished.
        if (page() != nullptr && page()->screen() == JunkCleanupScreen::scanning) {
            check("junk scanning");
        }
        EXPECT_TRUE(
            pages::settleUntil([&] { return module.state() == shell::ModuleState::review; }));
        settle();
        check("junk review");
        junk::ui::JunkCleanupReviewView* review = junkReview();
        ASSERT_NE(review, nullptr);
        // The Trash's clean asks on a card of its own first.
        review->trashCard()->cleanButton()->click();
        settle();
        ASSERT_NE(page()->cleanCard(), nullptr);
        check("junk removal confirmation");
        page()->cleanCard()->dismissButton()->click();
        settle();
        review->restartButton()->click();
        settle();
        ASSERT_NE(page()->restartAlert(), nullptr);
        check("junk restart alert");
        page()->restartAlert()->reject();
        settle();
        review->viewAllButton()->click();
        settle();
        check("junk manager");
        // Each node in focus in turn: its name is set in bold, wider than the medium weight.
        for (QAbstractItemView* list :
             window->centralWidget()->findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || list->model() == nullptr ||
                !QString(list->itemDelegate()->metaObject()->className())
                     .endsWith("JunkNodeFilterRowDelegate")) {
                continue;
            }
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QRect cell = list->visualRect(list->model()->index(row, 0));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  QPoint(cell.center().x(), cell.center().y()));
                settle();
                check("junk manager, node " + std::to_string(row) + " in focus");
            }
        }
    }
    // Each feature's scan held where it has reported a path as long as a real scan's deep
    // in a home: its scanning screen, path and all, read at rest.
    void scanning() {
        const struct {
            pages::HeldFeature feature;
            AppSidebarItem item;
            const char* name;
        } features[] = {
            {pages::HeldFeature::junk, AppSidebarItem::systemJunk, "junk scanning, held"},
            {pages::HeldFeature::performance, AppSidebarItem::performance,
             "performance scanning, held"},
            {pages::HeldFeature::applications, AppSidebarItem::applications,
             "applications scanning, held"},
            {pages::HeldFeature::clutter, AppSidebarItem::clutter, "clutter scanning, held"},
        };
        for (const auto& [feature, item, name] : features) {
            const auto hold = std::make_shared<pages::ScanHold>();
            const std::shared_ptr<void> letGo(nullptr, [&](void*) { hold->release(); });
            resizeTo(size_,
                     pages::servicesHolding(feature, hold, pages::longScanPath(home.path())));
            show(item, AppState::dashboard);
            window->heroController().handleTap();
            ASSERT_TRUE(pages::settleUntil([&] { return hold->reached(); }));
            settle();
            check(name);
            hold->release();
            window.reset();
        }
    }
    void junkResult() {
        scanToReview(AppSidebarItem::systemJunk, *window->shellView().modules().junk);
        junk::ui::JunkCleanupReviewView* review = junkReview();
        ASSERT_NE(review, nullptr);
        review->systemCard()->cleanButton()->click();
        EXPECT_TRUE(
            pages::settleUntil([&] { return page()->screen() == JunkCleanupScreen::execution; }));
        settle();
        check("junk result");
    }
    void performance() {
        performanceReviewAndManager([this](const std::string& page) { check(page); });
        auto performance = std::dynamic_pointer_cast<performance::ui::PerformanceFeatureModule>(
            window->shellView().modules().performance);
        auto& model = *performance->model();
        for (const auto category :
             {PerformanceDetailCategory::loginItems, PerformanceDetailCategory::backgroundItems}) {
            model.closeDetail();
            settle();
            model.openDetail(category);
            settle();
            check(category == PerformanceDetailCategory::loginItems
                      ? "performance login items"
                      : "performance background items");
        }
        model.openDisabledItemsSheet();
        settle();
        check("performance disabled items sheet");
        model.closeDisabledItemsSheet();
        model.closeDetail();
        settle();
        // Free RAM, run from the review (the maintenance tasks need the helper), rehearsed
        // to its result.
        model.runRAMRelease();
        settle();
        if (model.pendingExecutionConfirmation()) {
            check("performance confirmation");
            model.confirmPendingExecution();
        }
        EXPECT_TRUE(pages::settleUntil([&] {
            return model.executionPresentation() &&
                   model.executionPresentation()->phase ==
                       PerformanceExecutionPresentation::Phase::completed;
        }));
        settle();
        check("performance execution result");
    }
    void applications() {
        applicationsReviewAndManager([this](const std::string& page) { check(page); });
        auto* applications = dynamic_cast<apps_ui::ApplicationsFeatureModule*>(
            window->shellView().modules().applications.get());
        for (const ApplicationsManagerCategory category : kAllManagerCategories) {
            applications->viewModel().closeManager();
            settle();
            applications->viewModel().openManager(category);
            settle();
            check("applications " + title(category));
        }
    }
    void clutter() {
        // An installer nobody has opened for half a year, large enough for Large & Old: its
        // card says what to consider on the lines it has room for.
        testing::FixtureTree(home.path())
            .file("Documents/installer of the long summer.dmg")
            .size(53'000'000)
            .modified(testing::daysAgo(200))
            .accessed(testing::daysAgo(200));
        clutterReviewAndManager([this](const std::string& page) { check(page); });
        const auto clutter = clutter_ui::clutterViewModelOf(*window->shellView().modules().clutter);
        for (const ClutterManagerCategory category : kAllClutterManagerCategories) {
            clutter->closeManager();
            settle();
            clutter->openManager(category);
            settle();
            check("clutter " + title(category));
        }
        // A duplicate group's row under the pointer shows Select Group beside its name.
        clutter->closeManager();
        settle();
        clutter->openManager(ClutterManagerCategory::duplicates);
        settle();
        for (QAbstractItemView* list :
             window->centralWidget()->findChildren<QAbstractItemView*>()) {
            if (list->isVisible() && list->model() != nullptr && list->model()->rowCount() > 0 &&
                QString(list->itemDelegate()->metaObject()->className())
                    .endsWith("GroupRowDelegate")) {
                QTest::mouseMove(list->viewport(),
                                 list->visualRect(list->model()->index(0, 0)).center());
                settle();
                check("clutter duplicates row under the pointer");
                QTest::mouseMove(window->sidebar(), QPoint(4, 4));
                settle();
            }
        }
        // Removing the selected copy asks first, or (when no copy is left) goes ahead.
        auto* manager = window->centralWidget()->findChild<clutter_ui::ClutterManagerView*>();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->primaryButton()->isEnabled());
        manager->primaryButton()->click();
        settle();
        check("clutter removal");
        auto* card = window->centralWidget()->findChild<clutter_ui::ClutterCleanupCard*>();
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(pages::settleUntil([&] { return card->doneButton()->isVisible(); }));
        settle();
        check("clutter removal result");
    }
    void smartCare() {
        // The junk scan, then the performance scan, held where each starts: the waiting and
        // running cards are read at rest every time, not wherever the live scan and the
        // cards' moves happened to be when a check came.
        const auto junkHold = std::make_shared<pages::ScanHold>();
        const auto performanceHold = std::make_shared<pages::ScanHold>();
        const std::shared_ptr<void> letGo(nullptr, [&](void*) {
            junkHold->release();
            performanceHold->release();
        });
        resizeTo(size_, pages::servicesHoldingSmartCareScans(junkHold, performanceHold,
                                                             pages::longScanPath(home.path())));
        show(AppSidebarItem::smartCare, AppState::dashboard);
        auto& session = *window->shellView().modules().scanner;
        window->heroController().handleTap();
        ASSERT_TRUE(pages::settleUntil([&] { return junkHold->reached(); }));
        settle();
        check("smart care scanning, junk running");
        checkCardHeads();
        junkHold->release();
        ASSERT_TRUE(pages::settleUntil([&] { return performanceHold->reached(); }));
        settle();
        check("smart care scanning, performance running");
        checkCardHeads();
        performanceHold->release();
        EXPECT_TRUE(pages::settleUntil(
            [&] { return session.state() == shell::SmartCarePhase::reviewing; }));
        settle();
        auto* page = dynamic_cast<smartcare::ui::SmartCareView*>(
            window->pageWidget(shell::ShellPage::smartCare));
        ASSERT_NE(page, nullptr);
        check("smart care review");
        checkCards(*page);
        for (int i = 0; i < 4; ++i) {
            smartcare::ui::SmartCareTaskCard* card = page->grid()->card(i);
            if (card == nullptr || !card->viewButton()->isVisible()) {
                continue;
            }
            window->shellView().openModuleDetails(card->module());
            settle();
            check("smart care detail " + card->module()->id());
            window->shellView().closeSmartCareDetail();
            settle();
        }
        page->restartButton()->click();
        settle();
        ASSERT_NE(page->resetAlert(), nullptr);
        check("smart care reset alert");
        page->resetAlert()->reject();
        settle();
        window->heroController().handleTap();
        EXPECT_TRUE(
            pages::settleUntil([&] { return session.state() == shell::SmartCarePhase::done; }));
        settle();
        check("smart care result");
        checkCards(*page);
    }

  protected:
    // The cards paint their texts from a picture of their own: what the layout gives each
    // text keeps inside the card, clear of the View button and the picture.
    void checkCards(smartcare::ui::SmartCareView& page) {
        for (int i = 0; i < 4; ++i) {
            smartcare::ui::SmartCareTaskCard* card = page.grid()->card(i);
            if (card == nullptr || !card->isVisible()) {
                continue;
            }
            const std::string name = card->module()->id() + " card at " +
                                     std::to_string(size_.width) + "x" +
                                     std::to_string(size_.height);
            const smartcare::ui::ResultCardLayout& layout = card->resultLayout();
            const QRectF inside = QRectF(card->rect()).adjusted(-1, -1, 1, 1);
            for (const auto& [what, area] :
                 {std::pair{"name", layout.nameArea}, std::pair{"result", layout.footerArea}}) {
                EXPECT_TRUE(inside.contains(area)) << name << ": its " << what << " runs past it";
                EXPECT_FALSE(area.intersects(layout.viewButton))
                    << name << ": its " << what << " lies under View";
                EXPECT_FALSE(area.intersects(layout.pictureArea()))
                    << name << ": its " << what << " lies over the picture";
            }
        }
    }

    // While the cards wait or run, a head reads its module's whole name, on a second line
    // where the card is too narrow for one, never cut while the card has room below.
    void checkCardHeads() {
        auto* page = dynamic_cast<smartcare::ui::SmartCareView*>(
            window->pageWidget(shell::ShellPage::smartCare));
        ASSERT_NE(page, nullptr);
        int heads = 0;
        for (int i = 0; i < 4; ++i) {
            smartcare::ui::SmartCareTaskCard* card = page->grid()->card(i);
            if (card == nullptr || !card->isVisible() ||
                !(isWaitingPhase(card->phase()) ||
                  (isRunningPhase(card->phase()) && card->role() != SmartCareCardRole::hero))) {
                continue;
            }
            ++heads;
            const QString name = QString::fromStdString(card->module()->name());
            QStringList painted;
            for (const brivane::testing::TextRun& run : brivane::testing::textRuns(*card)) {
                painted << run.text;
            }
            EXPECT_TRUE(painted.join(QLatin1Char(' ')).contains(name))
                << name.toStdString() << " is cut in its head at " << size_.width << "x"
                << size_.height << ": " << painted.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_GT(heads, 0);  // some card waits while another runs
    }

    ScopedExecutionMode dryRun_{ExecutionMode::dryRun};

    junk::ui::JunkCleanupView* page() const {
        return qobject_cast<junk::ui::JunkCleanupView*>(
            window->pageWidget(shell::ShellPage::junkCleanup));
    }
    junk::ui::JunkCleanupReviewView* junkReview() const {
        return page() != nullptr
                   ? qobject_cast<junk::ui::JunkCleanupReviewView*>(page()->currentPage())
                   : nullptr;
    }

    void resizeTo(WindowSize size) {
        resizeTo(size, productWindowServices({"brivane"}, AppServices{}, nullptr));
    }
    void resizeTo(WindowSize size, MainWindowServices services) {
        // What the screens run is rehearsed: nothing here acts on the machine.
        window.reset();
        window = std::make_unique<MainWindow>(std::move(services));
        window->show();
        size_ = size;
        window->resize(size.width, size.height);
        settle();
    }

    // Every fault on the window as it stands, named after the screen; a picture of it too.
    void check(const std::string& screen) {
        const std::string page =
            screen + " " + std::to_string(size_.width) + "x" + std::to_string(size_.height);
        SCOPED_TRACE(page);
        QWidget& content = *window->centralWidget();
        saveArtifact(content, page + " fit");
        int faults = 0;
        int painted = 0;
        const auto report = [&](const std::string& fault) {
            ++faults;
            ADD_FAILURE() << fault;
        };
        for (const std::string& fault : testing::textFitFaults(&content)) {
            report(fault);
        }
        for (QWidget* widget : content.findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->window() == content.window() &&
                widget->width() > 0 && widget->height() > 0) {
                for (const std::string& fault : paintedTextFaults(*widget, painted)) {
                    report(fault);
                }
            }
        }
        // What the screen shows over the window: its alerts and sheets.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != window.get() && top->isVisible() && top->windowType() != Qt::ToolTip) {
                saveArtifact(*top, page + " alert fit");
                for (const std::string& fault : testing::textFitFaults(top)) {
                    report(fault);
                }
            }
        }
        std::cout << "[fit] " << page << ": " << faults << " faults, " << painted
                  << " painted texts\n";
        ++checked_;
    }

    WindowSize size_{};
    int checked_ = 0;
};

void PrintTo(const Flow& flow, std::ostream* out) {
    *out << flow.name;
}

constexpr Flow kFlows[] = {
    {"HomePagesAndRadar", &PageTextFit::homePages},
    {"PreferencesAndDiagnostics", &PageTextFit::preferences},
    {"ResidualRadar", &PageTextFit::radar},
    {"Junk", &PageTextFit::junk},
    {"JunkResult", &PageTextFit::junkResult},
    {"ScanningHeld", &PageTextFit::scanning},
    {"Performance", &PageTextFit::performance},
    {"Applications", &PageTextFit::applications},
    {"Clutter", &PageTextFit::clutter},
    {"SmartCare", &PageTextFit::smartCare},
};
constexpr WindowSize kSizes[] = {{1440, 900}, {1600, 1000}};

TEST_P(PageTextFit, NothingCutNothingOverlapping) {
    resizeTo(std::get<1>(GetParam()));
    (this->*std::get<0>(GetParam()).walk)();
    EXPECT_GT(checked_, 0);
}

std::string caseName(const ::testing::TestParamInfo<PageTextFit::ParamType>& info) {
    const Flow& flow = std::get<0>(info.param);
    const WindowSize& size = std::get<1>(info.param);
    return std::string(flow.name) + "_" + std::to_string(size.width) + "x" +
           std::to_string(size.height);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, PageTextFit,
                         ::testing::Combine(::testing::ValuesIn(kFlows),
                                            ::testing::ValuesIn(kSizes)),
                         caseName);

// The purgeable-space tile (a bar and a slanted stripe that read as a "7"): the stripe is
// longer than the tile and is cut by the tile's own rounded edge; nothing of it is drawn
// beyond, where only the tile's orange shadow lies. At the sizes the screens show it and
// larger.
TEST(TaskTiles, ThePurgeableSpaceStripeStaysOnItsTile) {
    pages::application();
    for (const double side : {30.0, 44.0, 60.0, 176.0}) {
        SCOPED_TRACE(side);
        const double margin = side / 2;
        QImage image(
            QSize(static_cast<int>(side + 2 * margin), static_cast<int>(side + 2 * margin)),
            QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const QRectF frame(margin, margin, side, side);
        {
            QPainter painter(&image);
            performance::ui::paintTaskIcon(painter, frame,
                                           PerformanceTaskKind::releasePurgeableSpace, {});
        }
        if (side == 176.0) {
            EXPECT_TRUE(image.save(
                QString::fromStdString(pages::artifactPath("purgeable space tile").string())));
        }
        // A pixel off the tile by more than the edge's smoothing is shadow: orange, never the
        // stripe's white.
        const QPainterPath tile =
            kit::continuousRoundedRect(frame.adjusted(-1.5, -1.5, 1.5, 1.5), 9 * side / 44 + 1.5);
        int white = 0;
        int onTile = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const bool whitish = pixel.alpha() > 24 && pixel.blue() > 160;
                if (tile.contains(QPointF(x + 0.5, y + 0.5))) {
                    onTile += pixel.alpha() > 200 ? 1 : 0;
                } else if (whitish) {
                    ++white;
                }
            }
        }
        EXPECT_EQ(white, 0);
        EXPECT_GT(onTile, side * side / 2);  // the tile is drawn at all
    }
}

}  // namespace
}  // namespace brivane::app
