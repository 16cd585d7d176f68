// Every text each screen paints, measured on the window's own picture: the home pages, the
// radar, the preferences, the dry-run badge and each feature's review and manager, labels
// and the texts the screens draw themselves alike. Its colour against what is painted
// behind it reaches the readable contrast (4.5:1, 3:1 for large titles).
#include <QAbstractButton>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/pages/painted_texts.h"
#include "app/pages/product_window_pages.h"
#include "scan/execution_mode.h"
#include "support/contrast.h"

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

class PageContrast : public pages::ProductWindowPages {
  protected:
    // Every text painted under `root` (the whole window by default): the labels' and what
    // the screens draw themselves.
    void checkTexts(const std::string& page, QWidget* root = nullptr) {
        SCOPED_TRACE(page);
        QWidget& content = *window->centralWidget();
        if (root == nullptr) {
            root = &content;
        }
        saveArtifact(content, page + " contrast");
        const QImage image = content.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.insert(widgets.begin(), root);
        int measured = 0;
        std::set<std::pair<std::string, std::pair<int, int>>> seen;
        for (QWidget* widget : widgets) {
            // A control that cannot be used says so by being faint: its text need not be read.
            if (!widget->isVisible() || !widget->isEnabled() ||
                widget->window() != content.window()) {
                continue;
            }
            const QRect visible = widget->visibleRegion().boundingRect();
            for (const pages::PaintedText& text : pages::paintedTexts(*widget)) {
                const QRect local = text.box.toAlignedRect() & visible;
                if (local.width() < 2 || local.height() < 2) {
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
                ++measured;
                const QFontInfo font(text.font);
                const double size = font.pixelSize() * text.scale;
                const bool bold = font.weight() >= QFont::DemiBold;
                const auto contrast = measureTextContrast(pixelsIn(image, rect));
                std::ostringstream what;
                what << "\"" << text.text.toStdString() << "\" (" << size << (bold ? " bold" : "")
                     << ", " << widget->metaObject()->className() << "): " << contrast.ratio
                     << ":1, text " << hex(contrast.text) << " on " << hex(contrast.background)
                     << " at (" << rect.x() << ", " << rect.y() << ")";
                if (contrast.ratio < requiredContrast(size, bold)) {
                    ADD_FAILURE() << what.str();
                }
            }
        }
        std::cout << "[contrast] " << page << ": " << measured << " texts measured\n";
        EXPECT_GT(measured, 0);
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
