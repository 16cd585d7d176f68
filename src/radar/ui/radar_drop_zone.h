// The radar's idle page: an emblem in breathing rings, the invitation and three tags. The
// whole page takes a drag of file URLs; while one hovers the title changes, the emblem
// grows and a dashed outline lights up. A drop hands every local path, in order, to the
// view model in one call and is always accepted: the view model says what is wrong.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace brivane {
class ResidualRadarViewModel;
}

namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::radar::ui {

class RadarDropZoneView : public QWidget {
    Q_OBJECT
  public:
    explicit RadarDropZoneView(std::shared_ptr<ResidualRadarViewModel> model,
                               QWidget* parent = nullptr);
    ~RadarDropZoneView() override;

    bool isTargeted() const { return targeted_; }
    QString title() const;
    double emblemScale() const;
    double outlineOpacity() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void setTargeted(bool targeted);

    std::shared_ptr<ResidualRadarViewModel> model_;
    bool targeted_ = false;
    kit::AnimatedValue* emblemScale_;
    kit::AnimatedValue* outline_;
    std::uint64_t subscription_ = 0;
};

}  // namespace brivane::radar::ui
