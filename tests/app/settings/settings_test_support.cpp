/*
 * Sets up the Qt application that the settings tests run in, and gives them a painted backdrop and
 * a way to keep pictures. Style, palette and main executor are set in a callback handed to the
 * shared application helper, so a test asks for the application before it builds a widget.
 */
#include "settings_test_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <filesystem>

#include "app/core/theme_color.h"
#include "app/kit/kit_color.h"
#include "platform/qt/qt_main_executor.h"
#include "support_qt/qt_application.h"

namespace brivane::settings::testing {

QApplication& application() {
    return brivane::testing::qtApplication([](QApplication&) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette palette = QApplication::palette();
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(role, QColor(242, 242, 245));
        }
        palette.setColor(QPalette::Base, QColor(22, 22, 26));
        palette.setColor(QPalette::Window, QColor(22, 16, 40));
        QApplication::setPalette(palette);
        platform::qt::installQtMainExecutor();
    });
}

Stage::Stage(QSize size) {
    resize(size);
}

void Stage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto stops = themeGradientColors(ThemeColor::smartCare);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        // Dividing by 3.0 spreads four stops over 0, 1/3, 2/3 and 1. A fifth stop would land at
        // 4/3, outside the 0 to 1 range that QGradient accepts.
        gradient.setColorAt(static_cast<double>(i) / 3.0, kit::toQColor(stops[i]));
    }
    painter.fillRect(rect(), gradient);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

std::string saveArtifact(const QImage& image, const std::string& name) {
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / (name + ".png")).string();
    image.save(QString::fromStdString(file), "PNG");
    return file;
}

}  // namespace brivane::settings::testing
