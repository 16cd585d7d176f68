// What the radar screen tests share: the application object with the window's dark look,
// a stage painted like the radar page, pictures saved into the test artifacts, a view
// model scanned over a fixture home with a few leftovers, on a manual scheduler, and a
// process held to fewer threads or processors.
#pragma once

#include <sched.h>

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

// Holds every thread of this process to one processor until destroyed, as on a machine
// with one; threads made meanwhile inherit it, and all get the process's set back.
class ScopedSingleProcessor {
  public:
    ScopedSingleProcessor();
    ~ScopedSingleProcessor();
    ScopedSingleProcessor(const ScopedSingleProcessor&) = delete;
    ScopedSingleProcessor& operator=(const ScopedSingleProcessor&) = delete;

  private:
    cpu_set_t previous_{};  // the calling thread's set
};

// Qt's global thread pool limited to `threads` until destroyed.
class ScopedGlobalPoolLimit {
  public:
    explicit ScopedGlobalPoolLimit(int threads);
    ~ScopedGlobalPoolLimit();
    ScopedGlobalPoolLimit(const ScopedGlobalPoolLimit&) = delete;
    ScopedGlobalPoolLimit& operator=(const ScopedGlobalPoolLimit&) = delete;

  private:
    int previous_;
};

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
