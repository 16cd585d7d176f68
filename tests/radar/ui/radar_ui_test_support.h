// What the radar screen tests share: the application object with the window's dark look,
// a stage painted like the radar page, pictures saved into the test artifacts, and a view
// model scanned over a fixture home with a few leftovers, on a manual scheduler.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "radar/residual_radar_view_model.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace brivane::radar::ui::testing {

void radarUiApplication();

// The radar page's background under the widget, as the window paints it.
class RadarStage : public QWidget {
  public:
    explicit RadarStage(QSize size);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Lays the stage out, paints it and saves it as <artifacts>/<name>.png.
QImage radarPicture(QWidget& stage, const std::string& name);

struct RadarScene {
    brivane::testing::ScopedHome home;
    std::shared_ptr<brivane::testing::ManualScheduler> scheduler =
        std::make_shared<brivane::testing::ManualScheduler>();
    std::string bundle;
    std::vector<AppResource> resources;
    // Whether the application runs; what a move to the Trash does (the real one when
    // empty).
    bool running = false;
    std::function<platform::TrashResult(const std::string& path)> moveToTrash;

    RadarScene();
    // A cache folder with files, logs, preferences, a container, a privileged daemon.
    void addLeftovers();
    std::shared_ptr<ResidualRadarViewModel> make();
    void scanToReview(const std::shared_ptr<ResidualRadarViewModel>& model);
};

}  // namespace brivane::radar::ui::testing
