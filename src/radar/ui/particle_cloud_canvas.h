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
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
    // How many horizontal bands the content is painted in at once, on pool threads; with
    // one, a single painter draws the whole frame. The pixels are the same either way.
    void setPaintBands(int bands) { paintBands_ = std::max(1, bands); }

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
    // One frame's links, leaves, nodes and labels, in drawing order, zoomed and panned: each
    // with the device rows it may touch, so a band replays only what reaches it.
    struct PaintOp {
        enum class Kind : std::uint8_t { line, disc, ring, image, live };
        Kind kind = Kind::line;
        int top = 0;  // device rows [top, bottom)
        int bottom = 0;
        QPointF a, b;     // a line's ends; a disc's or ring's centre; an image's top left
        double size = 0;  // a line's width; a disc's or ring's radius
        QColor colour;
        QImage image;
        std::size_t live = 0;  // into liveOps_
    };
    // Recording runs on a pool thread while the GUI thread waits and the bands replay what
    // is handed over so far; it reads the view model and the canvas's own caches, which
    // nothing else touches meanwhile.
    void beginRecording(double now);
    void recordContent(double now, const QImage* appIcon, qreal ratio);
    void pushOp(PaintOp&& op);
    void finishRecording();
    // Blocks until more than `seen` ops are handed over or the recording ends; the count.
    std::size_t opsAfter(std::size_t seen);
    // Draws the ops reaching device rows [top, bottom). With `clipped`, the painter's clip is
    // the band and is lifted for links: Qt's thin-line stroker cuts a line at the clip and
    // would start its steps elsewhere, so a link is drawn whole on the band's own image.
    void replay(QPainter& painter, int top, int bottom, bool clipped);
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
    int paintBands_ = 6;
    std::vector<PaintOp> ops_;
    // Animated nodes and labels, drawn in place one band at a time: the kit's caches they
    // use are not shared between threads.
    std::vector<std::function<void(QPainter&)>> liveOps_;
    std::mutex liveMutex_;
    std::atomic<std::size_t> published_{0};
    bool recording_ = false;  // under publishMutex_
    std::mutex publishMutex_;
    std::condition_variable opsPublished_;
    QTransform contentTransform_;
    // One full-size image per band painter, kept between frames.
    std::vector<QImage> bandImages_;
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
