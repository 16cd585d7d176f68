// The screen of a scan being prepared or run: the floating illustration, the phase's
// headline and the path the scanner looks at, elided in the middle.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;

namespace brivane {
class PerformanceOptimizationViewModel;
}
namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::performance::ui {

class PerformanceScanningView : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceScanningView(std::shared_ptr<PerformanceOptimizationViewModel> model,
                                     QWidget* parent = nullptr);
    ~PerformanceScanningView() override;
    void refresh();
    QWidget* hero() const { return hero_; }
    QLabel* headline() const { return headline_; }
    QLabel* path() const { return path_; }
    // The path going away while the new one fades in; hidden once the fade is over.
    QLabel* previousPath() const { return previousPath_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void layOut();
    void showFade();

    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    QWidget* hero_ = nullptr;
    QWidget* picture_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* path_ = nullptr;
    QLabel* previousPath_ = nullptr;
    QGraphicsOpacityEffect* pathOpacity_ = nullptr;
    QGraphicsOpacityEffect* previousOpacity_ = nullptr;
    kit::AnimatedValue* pathFade_ = nullptr;
    QString fullPath_;
    QString previousFullPath_;
    double bob_ = 0;
    std::uint64_t tick_ = 0;
};

}  // namespace brivane::performance::ui
