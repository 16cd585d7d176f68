// The screen tests' stage: the view-model fixture with the application object, the
// frame clock frozen, a page-sized backdrop in the Performance colours, and pictures
// saved into the build tree's test artifacts.
#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <filesystem>
#include <string>

#include "app/core/theme_color.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "performance_viewmodel/view_model_fixture.h"
#include "support_qt/qt_application.h"

namespace brivane::performance::ui::testing {

class PerformanceBackdrop final : public QWidget {
  public:
    explicit PerformanceBackdrop(QSize size) { resize(size); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto stops = themeGradientColors(ThemeColor::performance);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        for (std::size_t i = 0; i < stops.size(); ++i)
            gradient.setColorAt(static_cast<double>(i) / 3.0, kit::toQColor(stops[i]));
        painter.fillRect(rect(), gradient);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }
};

class ScreenFixture : public viewmodel_test::ViewModelFixture {
  protected:
    ScreenFixture() {
        brivane::testing::qtApplication(
            [](QApplication&) { QApplication::setStyle(QStringLiteral("Fusion")); });
        kit::FrameClock::shared().freeze(1000);
    }
    ~ScreenFixture() override { kit::FrameClock::shared().unfreeze(); }

    // The widget laid out on the backdrop at `size`, as the user sees it.
    QImage picture(QWidget* widget, QSize size = {1120, 760}) {
        backdrop = std::make_unique<PerformanceBackdrop>(size);
        widget->setParent(backdrop.get());
        widget->setGeometry(QRect(QPoint(), size));
        backdrop->show();
        return settled();
    }

    // Lets every running animation end on the frozen clock, then takes the picture.
    QImage settled() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        for (int i = 0; i < 40; ++i)
            kit::FrameClock::shared().advance(0.05);
        QApplication::processEvents();
        return backdrop->grab().toImage();
    }

    std::string save(const QImage& image, const std::string& name) {
        const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS) / "performance";
        std::filesystem::create_directories(folder);
        const std::string file = (folder / (name + ".png")).string();
        image.save(QString::fromStdString(file), "PNG");
        return file;
    }

    std::unique_ptr<PerformanceBackdrop> backdrop;
};

}  // namespace brivane::performance::ui::testing
