// What the settings screen tests share: the application object on the offscreen platform
// with the main queue on its event loop and a dark look, a stage painted like the window,
// and pictures saved into the build tree's test artifacts.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <string>

namespace brivane::settings::testing {

QApplication& application();

// A window-sized widget painted with the Smart Care gradient under the window's darkening.
class Stage : public QWidget {
  public:
    explicit Stage(QSize size);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Saves <artifacts>/<name>.png and returns its path.
std::string saveArtifact(const QImage& image, const std::string& name);

}  // namespace brivane::settings::testing
