// What the junk screen tests share: the application object with the product's dark look,
// a stage painted like the window behind the pages, settling on the frozen frame clock,
// and pictures saved among the test artifacts.
#pragma once

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "app/appearance.h"
#include "app/core/theme_color.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "platform/dispatch/scheduler.h"
#include "support_qt/qt_application.h"
#include "support_qt/themed_stage.h"

namespace brivane::junk::ui::testing {

inline QApplication& application() {
    return brivane::testing::qtApplication(
        [](QApplication& app) { app::applyDarkAppearance(app); });
}

// The junk theme's gradient under the window's darkening, as behind the junk page.
class Stage : public brivane::testing::ThemedStage {
  public:
    explicit Stage(QSize size) : ThemedStage(size, ThemeColor::systemJunk) {}
};

// Lets the view model's posts, Qt's queued work and the animations on the frozen clock
// run to their end.
inline void settle(platform::VirtualScheduler* scheduler = nullptr) {
    for (int i = 0; i < 4; ++i) {
        if (scheduler != nullptr) {
            scheduler->runUntilIdle();
        }
        QApplication::processEvents();
        kit::FrameClock::shared().advance(1.0);
    }
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Saves the widget's picture as <artifacts>/junk_<name>.png and returns the file's path.
inline std::string savePicture(QWidget& widget, const std::string& name) {
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / ("junk_" + name + ".png")).string();
    widget.grab().save(QString::fromStdString(file), "PNG");
    return file;
}

// The part of `stage` where `part` lies, with a margin for its shadow, as drawn over the
// stage (a translucent part alone would show on nothing).
inline std::string savePictureOf(QWidget& stage, QWidget& part, const std::string& name) {
    const QRect area =
        QRect(part.mapTo(&stage, QPoint(0, 0)), part.size()).adjusted(-16, -16, 16, 16);
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / ("junk_" + name + ".png")).string();
    stage.grab(area).save(QString::fromStdString(file), "PNG");
    return file;
}

}  // namespace brivane::junk::ui::testing
