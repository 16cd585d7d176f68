// The animated particle cloud of the review screen: one widget that draws the backdrop,
// then, zoomed and panned, the links, the file leaves, the nodes and the labels, and over
// it all the Reset View button. Frames come from the kit's frame clock while something
// moves (the layout settling, a hover or selection easing, a reset); the clock is let go
// once everything rests. Hover, tap, drag, wheel and pinch forward to the view model and
// to the view transform; the numbers live in particle_canvas_math.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/signal.h"
#include "platform/core/uuid.h"
#include "radar/particle_canvas_math.h"
#include "radar/radar_motion_engine.h"
#include "radar/ui/radar_canvas_animations.h"
#include "radar/ui/radar_particle_node.h"
#include "radar/ui/radar_sprite_cache.h"

namespace brivane {
class ResidualRadarViewModel;
}

namespace brivane::radar::ui {

class RadarCapsuleButton;

class ParticleCloudCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit ParticleCloudCanvas(std::shared_ptr<ResidualRadarViewModel> model,
                                 QWidget* parent = nullptr);
    ~ParticleCloudCanvas() override;

    RadarMotionEngine& motion() { return motion_; }
    const SpriteCache& nodeSprites() const { return nodeSprites_; }
    const SpriteCache& labelSprites() const { return labelSprites_; }
    const std::unordered_set<platform::Uuid>& focusSet() const { return focusSet_; }
    const CanvasTransform& viewTransform() const { return view_; }
    RadarCapsuleButton* resetViewButton() const { return reset_; }
    // Whether the canvas holds the frame clock now.
    bool isAnimating() const { return subscription_ != 0; }
    // The frame's snapshot, as hit tests see it.
    CanvasFrame frame() const;
    // Where particle i is drawn on the widget now.
    QPointF screenPosition(std::size_t index) const;

    void scrollPan(double dx, double dy);
    void resetViewAnimated();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct NodeTweens {
        CanvasTween hover;
        CanvasTween select;
        CanvasTween dim;
    };

    void syncMotionEngine();
    void onPruned(const std::vector<std::int64_t>& kept);
    void updateFocus();
    void retargetTweens();
    void frameTick();
    void wake();
    bool somethingMoves(double now) const;
    // The button comes at once with a gesture and leaves by `leaving` (at once without).
    void syncResetButton(const std::optional<Animation>& leaving = std::nullopt);
    const Particle* particleWithID(const std::optional<platform::Uuid>& id) const;
    void hover(QPointF widgetPoint);
    void tap(QPointF widgetPoint);
    std::optional<RadarVector> contentPoint(QPointF widgetPoint) const;
    CanvasTransform drawnTransform(double now) const;
    const QImage& backdrop();
    // Links, leaves, nodes and labels, zoomed and panned; no GUI-thread object is touched.
    void paintContent(QPainter& painter, double now, const QImage* appIcon);
    const QImage* appIconImage(qreal ratio);
    struct MeasuredLabel {
        QString text;
        QSizeF size;
    };
    const MeasuredLabel& measuredLabel(const std::string& text, const QFont& font);

    std::shared_ptr<ResidualRadarViewModel> model_;
    RadarMotionEngine motion_;
    std::unordered_set<platform::Uuid> focusSet_;
    std::unordered_map<platform::Uuid, NodeTweens> tweens_;
    CanvasTransform view_;
    // The reset's animation runs from this transform to the committed one.
    std::optional<CanvasTransform> resetFrom_;
    CanvasTween resetProgress_;
    // The Reset View button's presence: 1 shown, 0 gone; between, scaled and faded.
    CanvasTween resetPresence_ = CanvasTween::resting(0);
    std::size_t lastParticleCount_ = 0;
    std::optional<QPoint> pressAt_;
    bool dragging_ = false;
    std::uint64_t subscription_ = 0;
    QImage backdrop_;
    QImage layer_;
    std::unordered_map<std::string, MeasuredLabel> labels_;
    QImage appIcon_;
    std::optional<std::pair<qint64, qreal>> appIconKey_;
    NodeImageCache images_;
    // Resting nodes at a quarter pixel; labels at whole pixels, as text is laid out.
    SpriteCache nodeSprites_{4, 8192};
    SpriteCache labelSprites_{1, 4096};
    RadarCapsuleButton* reset_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::radar::ui
