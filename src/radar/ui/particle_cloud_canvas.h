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
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <array>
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
#include "radar/ui/radar_paint_crew.h"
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
    // How many horizontal bands of device rows the frame is drawn in, shared out among the
    // canvas's painting threads; with one, a single thread draws it all. The pixels are the
    // same either way.
    void setPaintBands(int bands) { paintBands_ = std::max(1, bands); }
    // Whether the bands lay the frame onto the painter's own pixels where they can reach
    // them, instead of leaving it to the painter. The pixels are the same either way.
    void setComposeDirectly(bool directly) { composeDirectly_ = directly; }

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
    // One frame's links, leaves, nodes and labels, in drawing order, zoomed and panned, in
    // device pixels: each with the device rows it may touch, so a band replays only what
    // reaches it.
    struct PaintOp {
        enum class Kind : std::uint8_t { line, disc, ring, image };
        Kind kind = Kind::line;
        int top = 0;  // device rows [top, bottom)
        int bottom = 0;
        QPointF a, b;              // a line's ends; a disc's or ring's centre
        double size = 0;           // a line's width; a disc's or ring's radius
        double stroke = 0;         // a ring's width
        std::uint32_t colour = 0;  // premultiplied
        // An image's pixels, premultiplied, with its top left at `at`, held by a memo or a
        // run's picture until the frame is done.
        const std::uint32_t* pixels = nullptr;
        std::ptrdiff_t stride = 0;
        QSize extent;
        QPoint at;
    };
    // An animated node or label, drawn by a painter in content points within `bounds`
    // (device pixels). Consecutive ones are drawn together into one picture.
    struct LivePaint {
        QRect bounds;
        std::function<void(QPainter&)> paint;
    };
    // The links and leaves, the nodes, and the labels: recorded at once, each into its own
    // list by whichever thread claims it first, and replayed in that order. Each recording
    // reads the view model and the caches of its own (the nodes' pictures and images, the
    // labels' pictures and measures), which nothing else touches meanwhile; only
    // recordings paint.
    struct OpList {
        std::vector<PaintOp> ops;
        std::vector<LivePaint> liveRun;
        std::vector<QImage> liveImages;  // the pictures of its runs, kept between frames
        std::size_t liveImagesUsed = 0;
        std::atomic<std::size_t> published{0};
        std::atomic<bool> recording{false};  // set false under publishMutex_
        // Bands waiting for more, under publishMutex_; every one of them has seen all.
        int waiting = 0;
        std::condition_variable moreOps;
    };
    // What every recording of a frame shares, set before they start.
    struct FrameSetup {
        QTransform content;  // content points to widget points
        QTransform device;   // content points to device pixels
        qreal ratio = 1;
        double toDevice = 1;
        QRect frame;  // device pixels
        bool resting = false;
        double now = 0;
        const QImage* appIcon = nullptr;
        // The layer's pixels, taken once on the GUI thread: QImage::bits() may detach.
        std::uint32_t* layerBits = nullptr;
        std::ptrdiff_t layerStride = 0;
        int layerWidth = 0;
    };
    void beginRecording(double now, qreal ratio, const QImage* appIcon);
    // Records list `index` on this thread unless another thread has claimed it: a thread
    // about to wait for a list makes sure it is being recorded, so no wait is on work that
    // has not started.
    void record(std::size_t index);
    void recordLinksAndLeaves(OpList& list);
    void recordNodes(OpList& list);
    void recordLabels(OpList& list);
    // Hands the animated nodes and labels collected so far over as one picture first.
    void pushOp(OpList& list, PaintOp&& op);
    void placeImage(OpList& list, const SpriteCache::PlacedRef& placed);
    void paintLive(OpList& list, const QRectF& bounds, std::function<void(QPainter&)> paint);
    void closeLiveRun(OpList& list);
    void finishRecording(OpList& list);
    // Blocks until the list holds more than `seen` ops or its recording ends; the count.
    std::size_t opsAfter(OpList& list, std::size_t seen);
    // Clears device rows [top, bottom) of the layer and draws the ops reaching them there.
    void replay(int top, int bottom);
    const QImage* appIconImage(qreal ratio);
    // A link's label text as drawn, and its size in that font.
    struct LinkLabel {
        bool known = false;
        platform::Uuid target;
        int pixelSize = 0;
        QString text;
        QSizeF size;
    };
    const LinkLabel& linkLabel(std::size_t link, const Particle& source, const Particle& target,
                               const QFont& font);
    const NodeTweens* tweensOf(std::size_t index, const Particle& particle) const;

    std::shared_ptr<ResidualRadarViewModel> model_;
    RadarMotionEngine motion_;
    std::unordered_set<platform::Uuid> focusSet_;
    std::unordered_map<platform::Uuid, NodeTweens> tweens_;
    // The entries of tweens_ by particle, as they were when last retargeted.
    std::vector<std::pair<platform::Uuid, const NodeTweens*>> tweenAt_;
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
    // Many more bands than painters: the cloud crowds the middle rows, and a painter done
    // with a sparse band takes the next.
    int paintBands_ = 32;
    bool composeDirectly_ = true;
    std::array<OpList, 3> lists_;
    std::array<std::atomic<bool>, 3> claimed_{};
    FrameSetup setup_;
    RadarPaintCrew crew_;
    std::mutex publishMutex_;
    std::vector<LinkLabel> linkLabels_;   // by link
    std::vector<unsigned char> inFocus_;  // by particle, for the frame being recorded
    QImage appIcon_;
    std::optional<std::pair<qint64, qreal>> appIconKey_;
    NodeImageCache images_;
    // Resting nodes at a quarter pixel; labels at whole pixels, as text is laid out.
    SpriteCache nodeSprites_{4, 8192};
    SpriteCache labelSprites_{1, 4096};
    // The pictures each node and each link's label last had, by particle and by link.
    std::vector<SpriteCache::Memo> nodeMemos_;
    std::vector<SpriteCache::Memo> labelMemos_;
    RadarCapsuleButton* reset_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::radar::ui
