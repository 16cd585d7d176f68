/*
 * Prepares the application for widget tests and turns widgets into images whose pixels can be
 * compared. A widget goes through picture(), which shows it and lets pending layout run before
 * grabbed() renders it; colorAt() and brightness() then reduce the image to numbers. The image
 * carries its own pixel ratio, so tests can give positions in widget points.
 */
#include "kit_test_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/layer_images.h"
#include "app/kit/return_key.h"
#include "support_qt/qt_application.h"

namespace brivane::kit::testing {

QApplication& application() {
    return brivane::testing::qtApplication([](QApplication& app) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        // As the application has it.
        installFocusRing(app);
        installReturnKeyClicks(app);
        // Light text, as on the application's dark window.
        QPalette palette = QApplication::palette();
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(role, QColor(242, 242, 245));
        }
        palette.setColor(QPalette::Base, QColor(22, 22, 26));
        QApplication::setPalette(palette);
    });
}

Stage::Stage(QSize size, ThemeColor theme) : theme_(theme) {
    resize(size);
}

void Stage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto stops = themeGradientColors(theme_);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        // The divisor fits four stops: i from 0 to 3 gives 0, 0.33, 0.67 and 1. A fifth would land
        // at 1.33, past the gradient's end.
        gradient.setColorAt(static_cast<double>(i) / 3.0, toQColor(stops[i]));
    }
    painter.fillRect(rect(), gradient);
    // The window's darkening over the gradient, so panels are seen as on the dashboard.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

QImage picture(QWidget& widget) {
    widget.show();
    QApplication::processEvents();
    return grabbed(widget);
}

QImage grabbed(QWidget& widget) {
    const double ratio = paintedRatio(widget);
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so a 260 by 80 widget at ratio 2 fills 520 by 160 pixels and is still
    // drawn in points.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return image;
}

QColor colorAt(const QImage& image, QPointF point) {
    // At ratio 2 the point (30, 40) reads pixel (60, 80).
    const QPointF pixel = point * image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(pixel.x()), static_cast<int>(pixel.y()));
}

void movePointer(QWidget& widget, QPoint point) {
    QWidget* window = widget.window();
    QTest::mouseMove(window->windowHandle(), widget.mapTo(window, point));
}

std::string saveArtifact(const QImage& image, const std::string& name) {
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / (name + ".png")).string();
    image.save(QString::fromStdString(file), "PNG");
    return file;
}

const ManagerStyle& clutterStyle() {
    static const ManagerStyle style(colorFromHex("9D5BFF"));
    return style;
}

int brightness(QColor color) {
    // The weights add up to 1000, so white gives 255; (22, 22, 26) gives 22456 / 1000, cut to 22.
    // Alpha plays no part.
    return (color.red() * 299 + color.green() * 587 + color.blue() * 114) / 1000;
}

void paintShade(QPainter& painter, const QRect& rect, int shade) {
    QLinearGradient gradient(QPointF(rect.topLeft()), QPointF(rect.bottomRight()));
    // Hues step by 37 and wrap at 360: shade 10 runs from hue 10 to hue 150.
    gradient.setColorAt(0, QColor::fromHsv((shade * 37) % 360, 200, 170));
    gradient.setColorAt(1, QColor::fromHsv((shade * 37 + 140) % 360, 220, 90));
    painter.fillRect(rect, gradient);
}

}  // namespace brivane::kit::testing
