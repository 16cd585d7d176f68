// Every text each screen paints, measured on the window's own picture: the home pages, the
// radar, the preferences, the dry-run badge and each feature's review and manager, labels
// and the texts the screens draw themselves alike. Its colour against what is painted
// behind it reaches the readable contrast (4.5:1, 3:1 for large titles) wherever the
// backdrop's drifting glows lie: each page is measured with them at several places.
#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/pages/product_window_pages.h"
#include "scan/execution_mode.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"
#include "support/app_bundle_fixture.h"
#include "support/contrast.h"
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

// A text as the page paints it, where it lies on the window, and how well it must read.
struct PageText {
    std::string label;
    QRect rect;
    double required = 4.5;
};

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
    void checkTexts(const std::string& page, QWidget* root = nullptr) {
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
        const int phaseCount = glowPhases();
        for (int phase = 0; phase < phaseCount; ++phase) {
            pages::showGlowAt(static_cast<double>(phase) / phaseCount);
            const QImage image = content.grab().toImage().convertToFormat(QImage::Format_RGB32);
            double margin = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const auto contrast = measureTextContrast(pixelsIn(image, texts[i].rect));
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
                          << reading.failing.size() << " of " << glowPhases() << " glow phases ("
                          << phases.str() << "); lowest " << reading.lowest.ratio << ":1 at phase "
                          << reading.lowestPhase << ", text " << hex(reading.lowest.text) << " on "
                          << hex(reading.lowest.background);
        }
        std::cout << "[contrast] " << page << ": " << texts.size() << " texts measured at "
                  << glowPhases() << " glow phases, worst at phase " << worstPhase << "\n";
        EXPECT_GT(texts.size(), 0u);
    }

  private:
    // The texts seen on `content` that `root` and what it holds paint: each once, where it
    // lies in the window.
    static std::vector<PageText> textsOn(QWidget& content, QWidget& root) {
        std::vector<PageText> texts;
        QList<QWidget*> widgets = root.findChildren<QWidget*>();
        widgets.insert(widgets.begin(), &root);
        std::set<std::pair<std::string, std::pair<int, int>>> seen;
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
                const QRect rect(widget->mapTo(&content, local.topLeft()), local.size());
                // Under another page or card (a manager over its review), it is not seen.
                QWidget* top = content.childAt(rect.center());
                if (top != nullptr && top != widget && !widget->isAncestorOf(top)) {
                    continue;
                }
                if (!seen.insert({text.text.toStdString(), {rect.x(), rect.y()}}).second) {
                    continue;
                }
                const QFontInfo font(text.font);
                const double size = font.pixelSize() * text.scale;
                const bool bold = font.weight() >= QFont::DemiBold;
                std::ostringstream label;
                label << "\"" << text.text.toStdString() << "\" (" << size << (bold ? " bold" : "")
                      << ", " << widget->metaObject()->className() << ", at " << rect.x() << ", "
                      << rect.y() << ")";
                texts.push_back({label.str(), rect, requiredContrast(size, bold)});
            }
        }
        return texts;
    }
};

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
