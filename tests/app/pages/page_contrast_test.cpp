// Every text each screen paints, measured on the window's own picture: the home pages, the
// radar, the preferences, the dry-run badge and each feature's review and manager, labels
// and the texts the screens draw themselves alike. Its colour against what is painted
// behind it reaches the readable contrast (4.5:1, 3:1 for large titles) wherever the
// backdrop's drifting glows lie: each page is measured with them at several places.
#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/pages/held_scans.h"
#include "app/pages/product_window_pages.h"
#include "scan/execution_mode.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"
#include "support/app_bundle_fixture.h"
#include "support/contrast.h"
#include "support/fixture_tree.h"
#include "support_qt/text_fit.h"
#include "support_qt/text_runs.h"

namespace brivane::app {
namespace {

using pages::saveArtifact;
using testing::measureTextContrast;
using testing::requiredContrast;
using testing::Rgb;

std::vector<Rgb> pixelsIn(const QImage& image, const QRect& rect) {
    std::vector<Rgb> pixels;
    const QRect inside = rect & image.rect();
    pixels.reserve(static_cast<std::size_t>(inside.width()) * inside.height());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            pixels.push_back(image.pixel(x, y));
        }
    }
    return pixels;
}

std::string hex(Rgb colour) {
    std::ostringstream out;
    out << std::hex << (colour & 0xFFFFFFu);
    return out.str();
}

// Each page is measured with the backdrop's glows at this many places, evenly over their
// cycle: a text lies on the field's brightest and its darkest in turn. A finer sweep, to
// look for the few places between these, takes BRIVANE_GLOW_PHASES=32 (and prints each
// text's lowest contrast).
int glowPhases() {
    static const int phases = [] {
        const char* asked = std::getenv("BRIVANE_GLOW_PHASES");
        const int count = asked != nullptr ? std::atoi(asked) : 0;
        return count > 0 ? count : 8;
    }();
    return phases;
}

// The window's pixels under `content`. Under a real display (BRIVANE_CONTRAST_FROM_SCREEN=1
// with a platform other than offscreen, as under xvfb-run) they are read back from the
// screen, as the display shows them; otherwise the widgets are painted into a picture.
QImage windowPicture(QWidget& content) {
    if (std::getenv("BRIVANE_CONTRAST_FROM_SCREEN") != nullptr &&
        QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        const QPoint at = content.mapToGlobal(QPoint(0, 0));
        return content.screen()
            ->grabWindow(0, at.x(), at.y(), content.width(), content.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    return content.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Under a real display, the screen shows what the window paints: a part drawn through a
// path of its own (an effect left on) does not come out over a card's dimmed backdrop.
// The share of pixels that differ plainly between the two pictures.
double screenDiffersFromPainting(QWidget& content) {
    const QImage painted = content.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = windowPicture(content);
    if (shown.size() != painted.size()) {
        return 1;
    }
    long differing = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb a = painted.pixel(x, y);
            const QRgb b = shown.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
                std::abs(qBlue(a) - qBlue(b)) > 24) {
                ++differing;
            }
        }
    }
    return static_cast<double>(differing) /
           (static_cast<double>(painted.width()) * painted.height());
}

bool readsFromScreen() {
    return std::getenv("BRIVANE_CONTRAST_FROM_SCREEN") != nullptr &&
           QGuiApplication::platformName() != QStringLiteral("offscreen");
}

// The window's size for the pages measured at one size: 1600 by 1000, or what
// BRIVANE_CONTRAST_WINDOW asks for ("1440x900").
QSize measuredWindowSize() {
    const char* asked = std::getenv("BRIVANE_CONTRAST_WINDOW");
    int width = 0;
    int height = 0;
    if (asked != nullptr && std::sscanf(asked, "%dx%d", &width, &height) == 2 && width > 0 &&
        height > 0) {
        return {width, height};
    }
    return {1600, 1000};
}

// A text as the page paints it, where it lies on the window, and how well it must read.
struct PageText {
    std::string label;
    QRect rect;
    double required = 4.5;
    QColor pen;  // with the painter's opacity in its alpha
};

// How `text` reads on `image`: its brightest glyph pixel against the backdrop, but never
// more than its pen laid once over that backdrop. Where a translucent pen's strokes cross
// (a strike-through over the letters, a bold overlap) the pixel is laid twice and reads
// brighter than any letter does. The backdrop is the colour most of the box has, or, for a
// large bold text that fills most of its box, the one farthest from it: of the two, the
// one the pen stands out on.
testing::TextContrast readContrast(const QImage& image, const PageText& text) {
    testing::TextContrast contrast = measureTextContrast(pixelsIn(image, text.rect));
    const double a = text.pen.alphaF();
    const auto once = [&](Rgb backdrop) {
        const QColor under = QColor::fromRgb(backdrop);
        const auto over = [&](double pen, double back) {
            return static_cast<float>(pen * a + back * (1 - a));
        };
        return QColor::fromRgbF(over(text.pen.redF(), under.redF()),
                                over(text.pen.greenF(), under.greenF()),
                                over(text.pen.blueF(), under.blueF()))
            .rgb();
    };
    const Rgb onCommon = once(contrast.background);
    const Rgb onFarthest = once(contrast.text);
    const double penRatio = std::max(testing::contrastRatio(onCommon, contrast.background),
                                     testing::contrastRatio(onFarthest, contrast.text));
    if (penRatio < contrast.ratio) {
        contrast.ratio = penRatio;
        contrast.text = onCommon;
    }
    return contrast;
}

// How a text read over all the glows' places.
struct Reading {
    std::vector<int> failing;  // the phases it read too faintly at
    int lowestPhase = 0;
    testing::TextContrast lowest{std::numeric_limits<double>::infinity(), 0, 0};
};

class PageContrast : public pages::ProductWindowPages {
  protected:
    // Every text painted under `root` (the whole window by default): the labels' and what
    // the screens draw themselves, measured on the window's picture at each place of the
    // glows. The picture kept is the one at the phase where some text read worst.
    //
    // A screen with motion of its own (a bobbing picture and its glow) is measured, at each
    // of the glows' places, at `motionSteps` moments over `motionCycle` seconds as well: a
    // text must read at the frame where what moves behind it is brightest.
    void checkTexts(const std::string& page, QWidget* root = nullptr, double motionCycle = 0,
                    int motionSteps = 1) {
        SCOPED_TRACE(page);
        QWidget& content = *window->centralWidget();
        if (root == nullptr) {
            root = &content;
        }
        const std::vector<PageText> texts = textsOn(content, *root);
        std::vector<Reading> readings(texts.size());
        QImage worst;
        double worstMargin = std::numeric_limits<double>::infinity();
        int worstPhase = 0;
        const int glowCount = glowPhases();
        const int phaseCount = glowCount * motionSteps;
        for (int phase = 0; phase < phaseCount; ++phase) {
            if (phase % motionSteps == 0) {
                pages::showGlowAt(static_cast<double>(phase / motionSteps) / glowCount);
            } else {
                kit::FrameClock::shared().advance(motionCycle / motionSteps);
                QApplication::processEvents();
            }
            const QImage image = windowPicture(content);
            double margin = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const auto contrast = readContrast(image, texts[i]);
                Reading& reading = readings[i];
                if (contrast.ratio < texts[i].required) {
                    reading.failing.push_back(phase);
                }
                if (contrast.ratio < reading.lowest.ratio) {
                    reading.lowest = contrast;
                    reading.lowestPhase = phase;
                }
                margin = std::min(margin, contrast.ratio / texts[i].required);
            }
            if (margin < worstMargin) {
                worstMargin = margin;
                worst = image;
                worstPhase = phase;
            }
        }
        EXPECT_TRUE(worst.save(
            QString::fromStdString(pages::artifactPath(page + " contrast").string()), "PNG"));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Reading& reading = readings[i];
            if (std::getenv("BRIVANE_GLOW_PHASES") != nullptr) {
                std::cout << "[contrast]   " << texts[i].label << ": lowest "
                          << reading.lowest.ratio << ":1 at phase " << reading.lowestPhase << "\n";
            }
            if (reading.failing.empty()) {
                continue;
            }
            std::ostringstream phases;
            for (const int phase : reading.failing) {
                phases << (phases.tellp() > 0 ? ", " : "") << phase;
            }
            ADD_FAILURE() << texts[i].label << ": below " << texts[i].required << ":1 at "
                          << reading.failing.size() << " of " << phaseCount << " phases ("
                          << phases.str() << "); lowest " << reading.lowest.ratio << ":1 at phase "
                          << reading.lowestPhase << ", text " << hex(reading.lowest.text) << " on "
                          << hex(reading.lowest.background);
        }
        std::cout << "[contrast] " << page << ": " << texts.size() << " texts measured at "
                  << phaseCount << " phases, worst at phase " << worstPhase << "\n";
        EXPECT_GT(texts.size(), 0u);
    }

  private:
    // Whether `widget` (a page, a card) paints over most of `rect`: a control drawn smaller
    // than its box (the hero button, its glow around it) leaves what lies under it seen.
    static bool paintsOver(QWidget& widget, const QRect& rect) {
        QImage picture(widget.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect inside = rect & picture.rect();
        int covered = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                covered += qAlpha(picture.pixel(x, y)) > 200 ? 1 : 0;
            }
        }
        return covered * 2 > inside.width() * inside.height();
    }

    // The texts seen on `content` that `root` and what it holds paint: each once, where it
    // lies in the window.
    static std::vector<PageText> textsOn(QWidget& content, QWidget& root) {
        std::vector<PageText> texts;
        QList<QWidget*> widgets = root.findChildren<QWidget*>();
        widgets.insert(widgets.begin(), &root);
        std::vector<std::pair<QString, QRect>> seen;  // beside `texts`, one for one
        for (QWidget* widget : widgets) {
            // A control that cannot be used says so by being faint: its text need not be read.
            if (!widget->isVisible() || !widget->isEnabled() ||
                widget->window() != content.window()) {
                continue;
            }
            const QRect visible = widget->visibleRegion().boundingRect();
            for (const brivane::testing::TextRun& text : brivane::testing::textRuns(*widget)) {
                const QRect local = text.box.toAlignedRect() & visible;
                // A line a scroll area shows only the edge of is read once scrolled to.
                if (local.width() < 2 || local.height() < 2 ||
                    local.height() * 2 < QFontMetricsF(text.font).ascent() * text.scale) {
                    continue;
                }
                // A separator (a middle dot, a comma between words) is not read on its own.
                if (std::none_of(text.text.begin(), text.text.end(),
                                 [](QChar c) { return c.isLetterOrNumber(); })) {
                    continue;
                }
                const QRect rect(widget->mapTo(&content, local.topLeft()), local.size());
                // Under another page or card (a manager over its review), it is not seen.
                QWidget* top = content.childAt(rect.center());
                if (top != nullptr && top != widget && !widget->isAncestorOf(top) &&
                    paintsOver(*top, QRect(top->mapFrom(&content, rect.topLeft()), rect.size()))) {
                    continue;
                }
                // Drawn twice over itself (on a shadow of itself a point lower), the last pen
                // is what shows.
                const auto again = std::find_if(seen.begin(), seen.end(), [&](const auto& one) {
                    const QRect both = one.second & rect;
                    return one.first == text.text &&
                           both.width() * both.height() * 2 > rect.width() * rect.height();
                });
                if (again != seen.end()) {
                    texts[static_cast<std::size_t>(again - seen.begin())].pen = text.color;
                    continue;
                }
                seen.emplace_back(text.text, rect);
                const QFontInfo font(text.font);
                const double size = font.pixelSize() * text.scale;
                const bool bold = font.weight() >= QFont::DemiBold;
                std::ostringstream label;
                label << "\"" << text.text.toStdString() << "\" (" << size << (bold ? " bold" : "")
                      << ", " << widget->metaObject()->className() << ", at " << rect.x() << ", "
                      << rect.y() << ")";
                texts.push_back({label.str(), rect, requiredContrast(size, bold), text.color});
            }
        }
        return texts;
    }
};

// Whether a label under `root` shows a text with `part` in it.
bool showsLabel(QWidget& root, const QString& part) {
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(part)) {
            return true;
        }
    }
    return false;
}

// The scanning screen of every feature, its scan held with a deep path shown, measured
// with its picture's bob and glow at every place over their cycle of π seconds.
TEST_F(PageContrast, EveryScanningScreen) {
    const struct {
        pages::HeldFeature feature;
        AppSidebarItem item;
        const char* name;
    } features[] = {
        {pages::HeldFeature::junk, AppSidebarItem::systemJunk, "junk scanning"},
        {pages::HeldFeature::performance, AppSidebarItem::performance, "performance scanning"},
        {pages::HeldFeature::applications, AppSidebarItem::applications, "applications scanning"},
        {pages::HeldFeature::clutter, AppSidebarItem::clutter, "clutter scanning"},
        {pages::HeldFeature::smartCare, AppSidebarItem::smartCare, "smart care scanning"},
    };
    for (const auto& [feature, item, name] : features) {
        SCOPED_TRACE(name);
        auto hold = std::make_shared<pages::ScanHold>();
        const std::string path = pages::longScanPath(home.path());
        rebuildWindow(pages::servicesHolding(feature, hold, path));
        window->resize(measuredWindowSize());
        pages::settle();
        show(item, AppState::dashboard);
        window->heroController().handleTap();
        auto& session = *window->shellView().modules().scanner;
        ASSERT_TRUE(pages::settleUntil([&] {
            return hold->reached() &&
                   (feature == pages::HeldFeature::smartCare
                        ? session.state() == shell::SmartCarePhase::scanning
                        : showsLabel(*window->centralWidget(), QStringLiteral("index")));
        }));
        pages::settle();
        checkTexts(name, nullptr, std::numbers::pi, 6);
        hold->release();
        window.reset();
    }
}

TEST_F(PageContrast, JunkReviewAndManager) {
    junkReviewAndManager([this](const std::string& page) { checkTexts(page); });
}

TEST_F(PageContrast, PerformanceReviewAndManager) {
    performanceReviewAndManager([this](const std::string& page) { checkTexts(page); });
}

TEST_F(PageContrast, ApplicationsReviewAndManager) {
    applicationsReviewAndManager([this](const std::string& page) { checkTexts(page); });
}

// The uninstaller with an application opened and chosen, one of its files kept (struck
// through), and what a rehearsed uninstall shows: states the review and the leftovers never
// reach. Before the application is chosen its groups are faint and take no clicks, like a
// disabled control, and are not measured.
TEST_F(PageContrast, TheUninstallerAndItsResult) {
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    window->resize(measuredWindowSize());
    testing::writeAppBundle(home.path(), "Applications/Editor.app",
                            testing::infoWithIdentifier("com.example.editor", "Editor"));
    auto& module = *window->shellView().modules().applications;
    scanToReview(AppSidebarItem::applications, module);
    auto* applications = dynamic_cast<apps_ui::ApplicationsFeatureModule*>(&module);
    ASSERT_NE(applications, nullptr);
    ApplicationsViewModel& model = applications->viewModel();
    const auto& apps = model.report().applications;
    const auto editor = std::find_if(apps.begin(), apps.end(), [](const ApplicationModel& app) {
        return app.bundleID == "com.example.editor";
    });
    ASSERT_NE(editor, apps.end());
    ASSERT_GE(editor->resources.size(), 2U);
    const ApplicationModel app = *editor;
    model.openManager(ApplicationsManagerCategory::uninstall);
    pages::settle();
    model.toggleRowExpansion(app.url.path());
    pages::settle();
    model.toggleAppSelection(app);
    model.toggleResourceSelection(app.resources.back().url.path(), app);
    pages::settle();
    ASSERT_FALSE(model.isResourceSelected(app.resources.back().url.path(), app.url.path()));
    checkTexts("applications uninstaller, one file kept");
    model.uninstallSelected();
    ASSERT_TRUE(pages::settleUntil([&] { return model.uninstallResult().has_value(); }));
    pages::settle();
    checkTexts("applications uninstall result");
}

TEST_F(PageContrast, ClutterReviewAndManager) {
    clutterReviewAndManager([this](const std::string& page) { checkTexts(page); });
}

}  // namespace
}  // namespace brivane::app

namespace brivane::app {
namespace {

TEST_F(PageContrast, HomePagesRadarAndPreferences) {
    for (const AppSidebarItem item :
         {AppSidebarItem::smartCare, AppSidebarItem::systemJunk, AppSidebarItem::performance,
          AppSidebarItem::applications, AppSidebarItem::clutter}) {
        show(item, AppState::dashboard);
        checkTexts(std::string(navigationTitle(item)) + " home");
    }
    show(AppSidebarItem::residualRadar, AppState::residualRadar);
    checkTexts("radar");
    show(AppSidebarItem::preferences, AppState::preferences);
    checkTexts("preferences");
}

// Smart Care's review, each module's detail opened from it, and the result after its clean.
TEST_F(PageContrast, SmartCareReviewDetailsAndResult) {
    // A copy among the downloads, for the clutter module to find.
    testing::FixtureTree user(home.path());
    user.file("Downloads/holiday photos.jpg").size(120'000);
    user.file("Downloads/holiday photos (1).jpg").size(120'000);
    window->resize(measuredWindowSize());
    show(AppSidebarItem::smartCare, AppState::dashboard);
    auto& session = *window->shellView().modules().scanner;
    window->heroController().handleTap();
    ASSERT_TRUE(
        pages::settleUntil([&] { return session.state() == shell::SmartCarePhase::reviewing; }));
    pages::settle();
    checkTexts("smart care review");
    auto* page = dynamic_cast<smartcare::ui::SmartCareView*>(
        window->pageWidget(shell::ShellPage::smartCare));
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 4; ++i) {
        smartcare::ui::SmartCareTaskCard* card = page->grid()->card(i);
        if (card == nullptr || !card->viewButton()->isVisible()) {
            continue;
        }
        window->shellView().openModuleDetails(card->module());
        pages::settle();
        checkTexts("smart care detail " + card->module()->id());
        window->shellView().closeSmartCareDetail();
        pages::settle();
    }
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    window->heroController().handleTap();
    ASSERT_TRUE(pages::settleUntil([&] { return session.state() == shell::SmartCarePhase::done; }));
    pages::settle();
    checkTexts("smart care result");
}

TEST_F(PageContrast, TheDiagnosticsPreviewSheet) {
    show(AppSidebarItem::preferences, AppState::preferences);
    auto* review =
        window->centralWidget()->findChild<QAbstractButton*>(QStringLiteral("reviewAndExport"));
    ASSERT_NE(review, nullptr);
    review->click();
    QWidget* sheet = nullptr;
    ASSERT_TRUE(pages::settleUntil([&] {
        for (QWidget* w : window->centralWidget()->findChildren<QWidget*>()) {
            if (w->isVisible() &&
                QString(w->metaObject()->className()).endsWith("DiagnosticsPreviewSheet")) {
                sheet = w;
                return true;
            }
        }
        return false;
    }));
    pages::settle();
    checkTexts("diagnostics preview sheet", sheet);
}

TEST_F(PageContrast, TheDryRunBadge) {
    window.reset();
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    window =
        std::make_unique<MainWindow>(productWindowServices({"brivane"}, AppServices{}, nullptr));
    window->show();
    pages::settle();
    show(AppSidebarItem::systemJunk, AppState::dashboard);
    auto* badge = window->centralWidget()->findChild<QLabel*>(QStringLiteral("dryRunBadge"));
    ASSERT_NE(badge, nullptr);
    checkTexts("dry-run badge", badge);
}

}  // namespace
}  // namespace brivane::app

#include "clutter/ui/clutter_cleanup_card.h"
#include "clutter/ui/clutter_manager_view.h"
#include "helper/stores/disabled_login_item_store.h"
#include "performance/ui/performance_disabled_launch_items_sheet.h"
#include "support/fixture_tree.h"

namespace brivane::app {
namespace {

// Clicks the text under `root` that reads `text` where it is painted; false when none does.
bool clickText(QWidget& root, const QString& text) {
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible()) {
            continue;
        }
        for (const brivane::testing::TextRun& run : brivane::testing::textRuns(*widget)) {
            if (run.text == text) {
                QTest::mouseClick(widget, Qt::LeftButton, {}, run.box.center().toPoint());
                return true;
            }
        }
    }
    return false;
}

// The sheet of disabled items over the performance screens, without items and with one.
TEST_F(PageContrast, TheDisabledItemsSheetEmptyAndWithItems) {
    window->resize(measuredWindowSize());
    pages::settle();
    scanToReview(AppSidebarItem::performance, *window->shellView().modules().performance);
    const auto performance = std::dynamic_pointer_cast<performance::ui::PerformanceFeatureModule>(
        window->shellView().modules().performance);
    ASSERT_NE(performance, nullptr);
    auto& model = *performance->model();
    const auto sheet = [&] {
        return window->findChild<performance::ui::PerformanceDisabledLaunchItemsSheet*>();
    };
    model.openDisabledItemsSheet();
    pages::settle();
    ASSERT_NE(sheet(), nullptr);
    checkTexts("disabled items sheet, empty", sheet());
    if (readsFromScreen()) {
        EXPECT_LT(screenDiffersFromPainting(*window->centralWidget()), 0.005);
    }
    model.closeDisabledItemsSheet();
    pages::settle();

    const std::string app =
        testing::writeAppBundle(home.path(), "Applications/Old Helper.app",
                                testing::infoWithIdentifier("com.example.oldhelper", "Old Helper"));
    DisabledLoginItemManifest manifest;
    manifest.id = platform::Uuid::random();
    manifest.name = "Old Helper";
    manifest.originalPath = app;
    manifest.appBundleID = "com.example.oldhelper";
    DisabledLoginItemStore().writeManifest(manifest);
    model.reloadDisabledLoginItems();
    model.openDisabledItemsSheet();
    pages::settle();
    ASSERT_NE(sheet(), nullptr);
    checkTexts("disabled items sheet, one item", sheet());
}

// Every manager category of every feature, each row kind they list, at the larger size.
TEST_F(PageContrast, EveryManagerCategory) {
    // Leftovers of an application no longer installed, two of them.
    testing::FixtureTree user(home.path());
    user.file("Library/Application Support/com.example.gone/state.db").size(20'000);
    user.file("Library/Caches/com.example.gone/blob").size(30'000);
    window->resize(measuredWindowSize());
    pages::settle();
    auto& module = *window->shellView().modules().applications;
    scanToReview(AppSidebarItem::applications, module);
    auto* applications = dynamic_cast<apps_ui::ApplicationsFeatureModule*>(&module);
    ASSERT_NE(applications, nullptr);
    for (const ApplicationsManagerCategory category : kAllManagerCategories) {
        applications->viewModel().closeManager();
        pages::settle();
        applications->viewModel().openManager(category);
        pages::settle();
        checkTexts("applications " + title(category));
        if (category == ApplicationsManagerCategory::leftovers) {
            ASSERT_TRUE(clickText(*window->centralWidget(), QStringLiteral("Leftover Files")));
            pages::settle();
            checkTexts("applications leftover files");
        }
    }
    applications->viewModel().closeManager();
    scanToReview(AppSidebarItem::clutter, *window->shellView().modules().clutter);
    const auto clutter = clutter_ui::clutterViewModelOf(*window->shellView().modules().clutter);
    for (const ClutterManagerCategory category : kAllClutterManagerCategories) {
        clutter->closeManager();
        pages::settle();
        clutter->openManager(category);
        pages::settle();
        checkTexts("clutter " + title(category));
    }
    clutter->closeManager();
    scanToReview(AppSidebarItem::performance, *window->shellView().modules().performance);
    const auto performance = std::dynamic_pointer_cast<performance::ui::PerformanceFeatureModule>(
        window->shellView().modules().performance);
    for (const auto category :
         {PerformanceDetailCategory::maintenance, PerformanceDetailCategory::loginItems,
          PerformanceDetailCategory::backgroundItems}) {
        performance->model()->closeDetail();
        pages::settle();
        performance->model()->openDetail(category);
        pages::settle();
        checkTexts("performance detail " + std::to_string(static_cast<int>(category)));
    }
}

// The clutter removal's countdown, then what a rehearsed removal and a real one say.
TEST_F(PageContrast, TheClutterCountdownAndItsResults) {
    testing::FixtureTree user(home.path());
    for (const char* name :
         {"holiday photos.jpg", "holiday photos (1).jpg", "holiday photos (2).jpg"}) {
        user.file(std::string("Downloads/") + name).size(120'000);
    }
    // The countdown stands on its first second until it has been read.
    const auto gate = std::make_shared<pages::CountdownGate>();
    rebuildWindow(pages::servicesWithCountdownGate(gate));
    window->resize(measuredWindowSize());
    pages::settle();
    for (const ExecutionMode mode : {ExecutionMode::dryRun, ExecutionMode::live}) {
        ScopedExecutionMode scoped(mode);
        const std::string name = mode == ExecutionMode::dryRun ? "dry run" : "removal";
        scanToReview(AppSidebarItem::clutter, *window->shellView().modules().clutter);
        const auto clutter = clutter_ui::clutterViewModelOf(*window->shellView().modules().clutter);
        clutter->openManager(ClutterManagerCategory::duplicates);
        pages::settle();
        auto* manager = window->centralWidget()->findChild<clutter_ui::ClutterManagerView*>();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->primaryButton()->isEnabled());
        gate->holding = true;
        manager->primaryButton()->click();
        QApplication::processEvents();
        auto* card = window->centralWidget()->findChild<clutter_ui::ClutterCleanupCard*>();
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(pages::settleUntil([&] {
            return clutter->cleanupPresentation() &&
                   clutter->cleanupPresentation()->phase.kind ==
                       ClutterCleanupPresentation::Phase::Kind::preparing;
        }));
        pages::settle();
        checkTexts("clutter countdown, " + name, card);
        gate->release();
        ASSERT_TRUE(pages::settleUntil([&] { return card->doneButton()->isVisible(); }));
        pages::settle();
        checkTexts("clutter result, " + name, card);
        card->doneButton()->click();
        pages::settle();
        clutter->closeManager();
        pages::settle();
    }
}

}  // namespace
}  // namespace brivane::app

namespace brivane::app {
namespace {

// A control that cannot be used says so as the applications screens' controls do: drawn
// at half strength or less, with no pointing hand. Its text need not read 4.5:1 then, and
// the contrast walks pass it by; this holds it to that look on every feature's screens.
void expectDisabledControlsLookIt(QWidget& content, const std::string& page) {
    SCOPED_TRACE(page);
    int seen = 0;
    for (QAbstractButton* button : content.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->isEnabled() || button->window() != content.window()) {
            continue;
        }
        const std::vector<brivane::testing::TextRun> off = brivane::testing::textRuns(*button);
        if (off.empty()) {
            continue;
        }
        ++seen;
        const std::string name =
            testing::describeWidget(button) + " \"" + off.front().text.toStdString() + "\"";
        EXPECT_NE(button->cursor().shape(), Qt::PointingHandCursor) << name;
        button->setEnabled(true);
        const std::vector<brivane::testing::TextRun> on = brivane::testing::textRuns(*button);
        button->setEnabled(false);
        ASSERT_EQ(on.size(), off.size()) << name;
        for (std::size_t i = 0; i < on.size(); ++i) {
            EXPECT_LE(off[i].color.alphaF(), on[i].color.alphaF() * 0.55)
                << name << ": drawn at " << off[i].color.alphaF() << " against "
                << on[i].color.alphaF() << " when it can be used";
        }
    }
    std::cout << "[disabled] " << page << ": " << seen << " disabled controls\n";
}

TEST_F(PageContrast, DisabledControlsAreHalfStrengthWithoutAPointingHand) {
    window->resize(measuredWindowSize());
    pages::settle();
    scanToReview(AppSidebarItem::systemJunk, *window->shellView().modules().junk);
    expectDisabledControlsLookIt(*window->centralWidget(), "junk review");
    // A junk card with nothing to check shows no faint Check that reads as live: its title
    // says there is nothing, and the button gives up its place.
    int empty = 0;
    for (QAbstractButton* button : window->centralWidget()->findChildren<QAbstractButton*>()) {
        if (QString(button->metaObject()->className()).endsWith(QStringLiteral("JunkButton")) &&
            button->text() == QStringLiteral("Check") && !button->isEnabled()) {
            ++empty;
            EXPECT_FALSE(button->isVisible()) << testing::describeWidget(button);
        }
    }
    EXPECT_GT(empty, 0);  // the fixture leaves some card with nothing found
    auto& module = *window->shellView().modules().applications;
    scanToReview(AppSidebarItem::applications, module);
    expectDisabledControlsLookIt(*window->centralWidget(), "applications review");
    auto* applications = dynamic_cast<apps_ui::ApplicationsFeatureModule*>(&module);
    ASSERT_NE(applications, nullptr);
    applications->viewModel().openManager(ApplicationsManagerCategory::leftovers);
    pages::settle();
    expectDisabledControlsLookIt(*window->centralWidget(), "applications leftovers");
    applications->viewModel().closeManager();
    scanToReview(AppSidebarItem::clutter, *window->shellView().modules().clutter);
    expectDisabledControlsLookIt(*window->centralWidget(), "clutter review");
    const auto clutter = clutter_ui::clutterViewModelOf(*window->shellView().modules().clutter);
    clutter->openManager(ClutterManagerCategory::largeOldFiles);
    pages::settle();
    expectDisabledControlsLookIt(*window->centralWidget(), "clutter large and old files");
    clutter->closeManager();
    scanToReview(AppSidebarItem::performance, *window->shellView().modules().performance);
    expectDisabledControlsLookIt(*window->centralWidget(), "performance review");
    const auto performance = std::dynamic_pointer_cast<performance::ui::PerformanceFeatureModule>(
        window->shellView().modules().performance);
    performance->model()->openDetail(PerformanceDetailCategory::loginItems);
    pages::settle();
    expectDisabledControlsLookIt(*window->centralWidget(), "performance login items");
}

}  // namespace
}  // namespace brivane::app
