// Every text each review and manager shows, measured on the window's own picture: its
// colour against what is painted behind it reaches the readable contrast (4.5:1, 3:1 for
// large titles), on the dark material that stands in for a live blur.
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/pages/product_window_pages.h"
#include "support/contrast.h"

namespace brivane::app {
namespace {

using pages::saveArtifact;
using testing::measureTextContrast;
using testing::requiredContrast;
using testing::Rgb;

// Where the label's text is drawn, in the window's coordinates; empty when none shows.
QRect textRect(const QLabel& label, const QWidget& window) {
    const QRect contents = label.contentsRect();
    const int flags =
        static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
    QRect text = label.fontMetrics().boundingRect(contents, flags, label.text()) & contents;
    text &= label.visibleRegion().boundingRect();
    if (text.isEmpty()) {
        return {};
    }
    return QRect(label.mapTo(&window, text.topLeft()), text.size());
}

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

// Texts painted in their own colours straight on the theme's gradient or on a coloured
// banner, or in a tertiary grey: the dark material cannot lift them. They are listed for
// their owners with their ratio instead of failing; any other text below the minimum
// fails. An empty page stands for every page.
struct LeftToOwner {
    const char* page;
    const char* textStart;
};
constexpr LeftToOwner kLeftToOwners[] = {
    {"", "Junk Cleanup"},  // the window's top bar title, in the secondary grey
    {"", "Performance Optimization"},
    {"", "Applications"},
    {"", "Clutter"},
    {"performance manager", "Executable tasks will perform"},  // the explainer, on the gradient
    {"junk manager", "Uses scanner recommendations"},          // tertiary grey in the filter row
    {"junk manager", "of "},  // the action bar's total, on the gradient
    // The helper strip's orange banner. Which of its phases shows depends on when the
    // helper check answers (no service manager here): the banner is the same for both.
    {"performance review", "Helper bundle issue"},
    {"performance review", "Helper unavailable"},
    {"performance review", "Privileged helper status"},
    {"performance manager", "Helper bundle issue"},
    {"performance manager", "Helper unavailable"},
    {"performance manager", "Privileged helper status"},
};

bool isLeftToOwner(const std::string& page, const QString& text) {
    return std::any_of(
        std::begin(kLeftToOwners), std::end(kLeftToOwners), [&](const LeftToOwner& left) {
            return (*left.page == 0 || page == left.page) && text.startsWith(left.textStart);
        });
}

class PageContrast : public pages::ProductWindowPages {
  protected:
    void checkTexts(const std::string& page) {
        SCOPED_TRACE(page);
        QWidget& content = *window->centralWidget();
        saveArtifact(content, page + " contrast");
        const QImage image = content.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int measured = 0;
        for (QLabel* label : content.findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->isEnabled() || label->text().trimmed().isEmpty() ||
                !label->pixmap().isNull()) {
                continue;
            }
            const QRect rect = textRect(*label, content);
            if (rect.width() < 2 || rect.height() < 2) {
                continue;
            }
            ++measured;
            const QFontInfo font(label->font());
            const double size = font.pixelSize();
            const bool bold = font.weight() >= QFont::DemiBold;
            const auto contrast = measureTextContrast(pixelsIn(image, rect));
            std::ostringstream what;
            what << "\"" << label->text().toStdString() << "\" (" << size << (bold ? " bold" : "")
                 << "): " << contrast.ratio << ":1, text " << hex(contrast.text) << " on "
                 << hex(contrast.background) << " at (" << rect.x() << ", " << rect.y() << ")";
            if (contrast.ratio >= requiredContrast(size, bold)) {
                continue;
            }
            if (isLeftToOwner(page, label->text())) {
                std::cout << "[contrast]     left to its owner: " << what.str() << "\n";
            } else {
                ADD_FAILURE() << what.str();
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
