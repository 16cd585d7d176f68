// What the clutter screen tests share: the application in the product's dark look, a view
// model over a fake engine and Trash on a manual clock, findings made in a temporary home,
// and pictures saved among the test artifacts.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/appearance.h"
#include "app/kit/frame_clock.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "kit_test_support.h"
#include "platform/qt/qt_image_decoder.h"
#include "platform/qt/qt_main_executor.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support_qt/qt_application.h"

namespace brivane::clutter_ui::testing {

inline QApplication& clutterApplication() {
    return brivane::testing::qtApplication([](QApplication& app) {
        app::applyDarkAppearance(app);
        // As the application does: main-thread hops through Qt, pictures through its decoder.
        platform::qt::installQtMainExecutor();
        platform::qt::installQtImageDecoder();
    });
}

// Lets queued work run and animations reach their end on the frozen clock.
inline void settleClutter() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        kit::FrameClock::shared().advance(1.0);
    }
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline std::string savePicture(QWidget& widget, const std::string& name) {
    return kit::testing::saveArtifact(widget.grab().toImage(), name);
}

// A view model whose engine answers `output` (or runs `duringScan` first) and whose Trash
// records what it was given.
struct FakeClutter {
    std::shared_ptr<brivane::testing::ManualScheduler> scheduler =
        std::make_shared<brivane::testing::ManualScheduler>();
    std::function<ClutterScanOutput()> output = [] { return ClutterScanOutput{}; };
    std::function<void(const ScanProgress&)> duringScan;
    std::vector<std::string> trashed;
    std::string lastScopeRoot;

    std::shared_ptr<ClutterViewModel> make() { return ClutterViewModel::make(dependencies()); }

    ClutterViewModel::Dependencies dependencies() {
        ClutterViewModel::Dependencies deps;
        deps.scheduler = scheduler;
        deps.runScan = [this](ClutterScanProfile, const ClutterScanScope& scope,
                              const ClutterCancellationTokenPtr&, const ScanProgress& progress) {
            lastScopeRoot = scope.root.path();
            if (duringScan)
                duringScan(progress);
            return output();
        };
        deps.moveToTrash = [this](const std::string& path, const platform::ExpectedEntry&) {
            trashed.push_back(path);
            return platform::TrashResult{};
        };
        return deps;
    }

    // Runs the scan to its end.
    void finishScan() {
        scheduler->advance(ClutterViewModel::kScanStartDelay);
        scheduler->drain();
    }
};

// A finding of `size` bytes at a file written under the home folder.
inline ClutterFileItem clutterFinding(const brivane::testing::ScopedHome& home,
                                      const std::string& relative, std::int64_t size,
                                      ClutterFileKind kind,
                                      std::optional<std::string> group = std::nullopt) {
    const std::string path =
        home.dir().write(relative, std::string(static_cast<std::size_t>(size), 'x'));
    ClutterFileItem item;
    item.url = platform::FileURL(path);
    item.id = item.url;
    item.size = size;
    item.kind = kind;
    item.subCategory = std::move(group);
    item.category = "Downloads";
    item.isDefaultSelected = kind == ClutterFileKind::duplicate;
    return item;
}

// A real 640 x 480 photo under the home folder, so pictures of it show.
inline ClutterFileItem clutterPhoto(const brivane::testing::ScopedHome& home,
                                    const std::string& relative, QColor colour,
                                    ClutterFileKind kind,
                                    std::optional<std::string> group = std::nullopt) {
    const std::string path = home.dir().write(relative, "");
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), colour);
    painter.setBrush(QColor(255, 240, 200));
    painter.drawEllipse(QPoint(420, 160), 90, 90);
    painter.fillRect(QRect(0, 330, 640, 150), colour.darker(180));
    painter.end();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    ClutterFileItem item;
    item.url = platform::FileURL(path);
    item.id = item.url;
    item.kind = kind;
    item.subCategory = std::move(group);
    item.size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    return item;
}

}  // namespace brivane::clutter_ui::testing
