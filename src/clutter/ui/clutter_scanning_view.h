// The screen of a running clutter scan: the hero picture bobbing gently, the title and
// the path the scan looks at now. No controls: the hero button stops a scan.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/core/signal.h"

class QLabel;

namespace brivane::shell::ui {
class HeroLinkRegistry;
}

namespace brivane::clutter_ui {

// The picture on the frame clock: it moves only while it is visible.
class ScanningHero final : public QWidget {
    Q_OBJECT
  public:
    explicit ScanningHero(QWidget* parent = nullptr);
    // The vertical offset drawn now.
    double offset() const { return offset_; }
    // Where the 430 x 330 frame lies in the widget, which has room for the bob and the
    // shadow around it.
    static QPoint framePosition();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double offset_ = 0;
    QImage shadow_;
};

class ClutterScanningView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPathMaxWidth = 760;

    ClutterScanningView(std::shared_ptr<ClutterViewModel> viewModel,
                        shell::ui::HeroLinkRegistry* heroLinks, QWidget* parent = nullptr);

    ScanningHero* hero() const { return hero_; }
    QLabel* pathLabel() const { return path_; }
    // The picture's 430 x 330 frame in this screen.
    QRect heroFrame() const;
    // The path in full, before eliding: the home folder until the first path arrives.
    QString fullPath() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void refreshPath();

    std::shared_ptr<ClutterViewModel> viewModel_;
    ScanningHero* hero_;
    QLabel* title_ = nullptr;
    QLabel* path_;
    platform::ScopedConnection connection_;
};

}  // namespace brivane::clutter_ui
